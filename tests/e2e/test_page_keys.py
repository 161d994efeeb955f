"""The page's keys first, with real key presses: the window's keys (Ctrl+F, Ctrl+P, Alt+Left and
Alt+Right) and the page shortcuts act only for keys the page leaves alone, the page shortcuts
never take a text-editing key from an editable element and act on the press; a real code editor
(CodeMirror 6, from npm) keeps its own Ctrl+F, Ctrl+[ and Ctrl+]."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until  # noqa: E402

# Where keys.html puts its parts, in the window's coordinates.
CLAIMING_ELEMENT = (50, 50)
TEXT_FIELD = (50, 150)
PLAIN_PAGE = (600, 500)
HISTORY = [1, 2, 3, 2]  # each page load of the way to the middle page


class PageKeysTest(unittest.TestCase):
    def open(self, session, start_page):
        session.server.start_page = start_page
        app = session.launch("scripts")
        self.addCleanup(app.stop)
        app.wait_window()
        session.server.wait_report("shown", count=len(HISTORY), timeout=90)
        self.assertEqual(session.server.reports("shown"), HISTORY)
        return app

    def click(self, app, point):
        app.focus()
        app.xdotool("mousemove", "--window", app.window, *point)
        app.xdotool("click", 1)

    def keydowns(self, server, target):
        return [r["key"] for r in server.reports("keydown") if r["target"] == target]

    def test_keys_the_page_takes_do_nothing_else(self):
        with Session() as session:
            app = self.open(session, "/browser/keys.html?n=1")
            server = session.server
            self.click(app, CLAIMING_ELEMENT)
            for keys in ("ctrl+f", "ctrl+p", "alt+Left", "alt+Right", "ctrl+bracketleft", "ctrl+bracketright",
                         "ctrl+equal"):
                app.key(keys)
            # A find bar would have taken this key, a print dialog would hold the window's keys.
            app.key("z")
            wait_until(lambda: "z" in self.keydowns(server, "claim"), what="the page to see z")
            self.assertEqual([k for k in self.keydowns(server, "claim") if k not in ("Control", "Alt")],
                             ["f", "p", "ArrowLeft", "ArrowRight", "[", "]", "=", "z"])
            self.assertEqual(server.reports("shown"), HISTORY)
            self.assertEqual(app.window_ids(), [app.window])

    def test_page_shortcuts_leave_text_editing_keys_to_editable_elements(self):
        with Session() as session:
            app = self.open(session, "/browser/keys.html?n=1")
            server = session.server
            self.click(app, TEXT_FIELD)
            for keys in ("ctrl+bracketleft", "ctrl+bracketright", "ctrl+Up", "ctrl+Down"):
                app.key(keys)
            app.key("q")
            server.wait_report("text")
            self.assertEqual(server.reports("text"), ["q"])
            self.assertEqual(server.reports("shown"), HISTORY)

    def test_page_shortcut_acts_on_the_press_and_window_keys_on_what_the_page_leaves(self):
        with Session() as session:
            app = self.open(session, "/browser/keys.html?n=1")
            server = session.server
            self.click(app, PLAIN_PAGE)
            # Back while Ctrl+[ is still held down.
            app.xdotool("keydown", "ctrl", "keydown", "bracketleft")
            self.assertEqual(server.wait_report("shown", count=len(HISTORY) + 1), 1)
            app.xdotool("keyup", "bracketleft", "keyup", "ctrl")
            app.key("alt+Right")
            self.assertEqual(server.wait_report("shown", count=len(HISTORY) + 2), 2)
            self.assertEqual(server.reports("shown"), HISTORY + [1, 2])


class CodeEditorKeysTest(unittest.TestCase):
    def test_editor_keeps_its_find_and_indentation_keys(self):
        with Session() as session:
            server = session.server
            server.start_page = "/webapps/editor.html?n=1"
            app = session.launch("scripts")
            self.addCleanup(app.stop)
            app.wait_window()
            server.wait_report("shown", count=len(HISTORY), timeout=90)
            self.assertEqual(server.reports("shown"), HISTORY)
            self.assertTrue(server.reports("ready"))

            def document_after(keys):
                before = len(server.reports("doc"))
                app.key(keys)
                return server.wait_report("doc", count=before + 1)

            self.assertEqual(document_after("ctrl+bracketleft"), "function f() {\nreturn 1;\n}\n")
            self.assertEqual(document_after("ctrl+bracketright"), "function f() {\n  return 1;\n}\n")
            app.key("ctrl+f")
            server.wait_report("search")
            app.xdotool("type", "--delay", "30", "ret")
            wait_until(lambda: server.reports("search")[-1] == "ret", what="the editor's search field to get ret")
            self.assertEqual(server.reports("shown"), HISTORY)


if __name__ == "__main__":
    unittest.main(verbosity=2)
