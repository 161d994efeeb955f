"""The app as a native one: started with a page of its own, a link of its scheme or a file of its
kind (first, or handed to the running app by a later start), the page's launchQueue gets the
file's exact bytes; the page's badge and its title's count reach the dock as LauncherEntry
signals; the window's notifications are withdrawn when it gains the focus."""

import os
import sys
import threading
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fake_notifications import FakeNotificationServer  # noqa: E402
from harness import ORIGIN, OTHER_ORIGIN, Session, wait_until  # noqa: E402

from gi.repository import Gio, GLib  # noqa: E402

APP = "native"
DESKTOP_ENTRY = "application://org.trellin.E2e.native.desktop"
TRAY_ITEM = "/org/ayatana/NotificationItem/org_trellin_E2e_native"
PRODUCT = "TrellinE2enative"
# Bytes that a text round trip would change: NUL, a lone high byte, CR LF, UTF-8.
FILE_BYTES = b"# Note\r\n\x00\xff\xfe caf\xc3\xa9\n"

PAGE = b"""<!DOCTYPE html><title>%s</title><script src=/harness.js></script><script>
report("page", location.pathname + location.search);
</script>"""

OPEN_FILE = b"""<!DOCTYPE html><title>open file</title><script src=/harness.js></script><script>
report("page", location.pathname);
launchQueue.setConsumer(async (params) => {
  const files = [];
  for (const handle of params.files) {
    const file = await handle.getFile();
    files.push({kind: handle.kind, name: file.name, type: file.type,
                bytes: Array.from(new Uint8Array(await file.arrayBuffer()))});
  }
  report("launched", {target: params.targetURL, files});
});
</script>"""

BADGE = b"""<!DOCTYPE html><title>Inbox</title><script src=/harness.js></script><script>
window.step = async (what) => {
  if (what === "badge") await navigator.setAppBadge(4);
  if (what === "clear") await navigator.clearAppBadge();
  if (what === "title") document.title = "(7) Inbox";
  if (what === "read") document.title = "Inbox";
  report("done", what);
};
// The test hands the steps over one by one.
setInterval(async () => {
  const step = await (await fetch("/next-step")).text();
  if (step) await window.step(step);
}, 100);
report("ready", typeof navigator.setAppBadge);
</script>"""

NOTIFY = b"""<!DOCTYPE html><title>notify</title><script src=/harness.js></script><script>
let shown = null;
// Shown once the window has lost the focus, as a page does for a message that comes meanwhile.
setInterval(() => {
  if (shown || document.hasFocus()) return;
  shown = new Notification("New message", {body: "from the test"});
  shown.onclose = () => report("closed", true);
  report("shown", true);
}, 100);
report("ready", Notification.permission);
</script>"""


class LauncherEntryListener:
    """Records the com.canonical.Unity.LauncherEntry Update signals on the session bus, as a dock
    sees them."""

    def __init__(self, bus_address):
        self.updates = []
        self._condition = threading.Condition()
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        ready = threading.Event()

        def run():
            self._context.push_thread_default()
            flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
            self.connection = Gio.DBusConnection.new_for_address_sync(bus_address, flags, None, None)
            self.connection.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                                             Gio.DBusSignalFlags.NONE, self._on_signal)
            ready.set()
            self._loop.run()

        self._thread = threading.Thread(target=run, daemon=True)
        self._thread.start()
        if not ready.wait(10):
            raise RuntimeError("the listener did not start")

    def _on_signal(self, connection, sender, path, interface, name, parameters):
        uri, properties = parameters.unpack()
        with self._condition:
            self.updates.append((uri, properties))
            self._condition.notify_all()

    def wait_update(self, count, timeout=30):
        with self._condition:
            if not self._condition.wait_for(lambda: len(self.updates) >= count, timeout):
                raise TimeoutError(f"no update {count} within {timeout} s: {self.updates}")
            return self.updates[count - 1]

    def tray_title(self, pid):
        """The Title of the app's tray icon, as a tray host reads it; None before there is one."""
        bus = ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus")
        names = self.connection.call_sync(*bus, "ListNames", None, None, Gio.DBusCallFlags.NONE, 5000, None)
        for name in names.unpack()[0]:
            try:
                owner = self.connection.call_sync(*bus, "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)),
                                                  None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
                if owner != pid:
                    continue
                title = self.connection.call_sync(name, TRAY_ITEM, "org.freedesktop.DBus.Properties", "Get",
                                                  GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Title")),
                                                  None, Gio.DBusCallFlags.NONE, 5000, None)
                return title.unpack()[0]
            except GLib.Error:
                continue
        return None

    def close(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(5)


def serve(session):
    routes = session.server.routes
    routes["/home"] = lambda handler: handler.send_body(PAGE % b"home")
    routes["/new"] = lambda handler: handler.send_body(PAGE % b"new")
    routes["/open"] = lambda handler: handler.send_body(PAGE % b"open")
    routes["/open-file"] = lambda handler: handler.send_body(OPEN_FILE)
    routes["/badge"] = lambda handler: handler.send_body(BADGE)
    routes["/notify"] = lambda handler: handler.send_body(NOTIFY)
    session.steps = []
    routes["/next-step"] = lambda handler: handler.send_body(
        session.steps.pop(0).encode() if session.steps else b"", "text/plain")
    session.server.start_page = "/home"


def write_note(session, name="note.md"):
    path = session.home.path / "Documents" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(FILE_BYTES)
    return path


def launched_file(name, type_):
    return {"kind": "file", "name": name, "type": type_, "bytes": list(FILE_BYTES)}


class NativeAppTest(unittest.TestCase):
    def test_first_start_opens_what_its_command_line_names(self):
        cases = [
            ("an action of the desktop entry", lambda s: ["--open-page", f"{ORIGIN}/new"], "/new", None),
            ("a link of the app's scheme", lambda s: ["web+trellintest:hello world/ü"],
             "/open?u=web%2Btrellintest%3Ahello%20world%2F%C3%BC", None),
            ("a file by its path", lambda s: [str(write_note(s))], "/open-file",
             [launched_file("note.md", "text/markdown")]),
            ("a file the system does not know, as a file:// URI",
             lambda s: [write_note(s, "list.tnote").as_uri()], "/open-file",
             [launched_file("list.tnote", "application/x-trellin-note")]),
        ]
        for what, args, page, files in cases:
            with self.subTest(what), Session(bus=True) as s:
                serve(s)
                app = s.launch(APP, args=args(s))
                app.wait_window()
                self.assertEqual(s.server.wait_report("page"), page)
                if files:
                    self.assertEqual(s.server.wait_report("launched"),
                                     {"target": f"{ORIGIN}/open-file", "files": files})
                self.assertNotIn("/home", [r["path"] for r in s.server.requests],
                                 "the document's own address must not load first")
                app.signal()
                self.assertEqual(app.wait(), 0)

    def test_what_the_app_cannot_open_is_refused_and_the_app_starts(self):
        cases = [
            ("a page of another origin", ["--open-page", f"{OTHER_ORIGIN}/new"],
             f"--open-page {OTHER_ORIGIN}/new: not an address of the app's origin"),
            ("a link of another scheme", ["irc://example.net/chan"], "the app handles no irc: links"),
            ("a file of another kind", ["/etc/hostname"], "/etc/hostname: the app opens no files of this kind"),
            ("a missing file", ["/nowhere/note.md"], "/nowhere/note.md: not a file"),
        ]
        for what, args, message in cases:
            with self.subTest(what), Session(bus=True) as s:
                serve(s)
                app = s.launch(APP, args=args)
                app.wait_window()
                self.assertEqual(s.server.wait_report("page"), "/home")
                wait_until(lambda: message in app.stderr, 10, what="the refusal on stderr")
                app.signal()
                self.assertEqual(app.wait(), 0)

    def test_a_later_start_hands_its_file_to_the_running_app(self):
        with Session(wm=True, bus=True) as s:
            serve(s)
            first = s.launch(APP)
            window = first.wait_window()
            self.assertEqual(s.server.wait_report("page"), "/home")
            first.xdotool("windowminimize", "--sync", window)

            note = write_note(s)
            second = s.launch(APP, args=[str(note), "irc:nothing"])
            self.assertEqual(second.wait(30), 0, second.stderr)
            # The refusal is the later start's to tell, on its own stderr.
            self.assertIn("the app handles no irc: links", second.stderr)
            self.assertEqual(second.window_ids(only_visible=False), [])
            self.assertEqual(s.server.wait_report("launched"),
                             {"target": f"{ORIGIN}/open-file", "files": [launched_file("note.md", "text/markdown")]})
            # In a window of its own, which takes the focus; the main window keeps its page.
            file_window = wait_until(lambda: next((w for w in first.window_ids() if w != window), None), 20,
                                     what="the file's window")
            wait_until(lambda: first.xdotool("getactivewindow", check=False).strip() == file_window, 10,
                       what="the file's window to be focused")
            self.assertEqual(s.server.reports("page"), ["/home", "/open-file"])

            # A page named by a shortcut opens another window; the launch is not handed out again.
            third = s.launch(APP, args=["--open-page", f"{ORIGIN}/new"])
            self.assertEqual(third.wait(30), 0, third.stderr)
            wait_until(lambda: "/new" in s.server.reports("page"), 20, what="the shortcut's page")
            wait_until(lambda: set(first.window_ids()) - {window, file_window}, 20,
                       what="the shortcut's window")
            self.assertIn(file_window, first.window_ids())
            self.assertEqual(len(s.server.reports("launched")), 1)

            # An autostart that finds the app running leaves it alone.
            autostart = s.launch(APP, args=["--hidden"])
            self.assertEqual(autostart.wait(30), 0, autostart.stderr)
            first.signal()
            self.assertEqual(first.wait(), 0)

    def test_hidden_start_shows_no_window_until_started_again(self):
        with Session(wm=True, bus=True) as s:
            serve(s)
            s.tray_host("sni")
            app = s.launch(APP, args=["--hidden"])
            self.assertEqual(s.server.wait_report("page"), "/home")
            # Not even for a moment: beside the toolkit's 10x10 leader, no X window of the app
            # exists, shown or not.
            made = [w for w in app.window_ids(only_visible=False)
                    if "Geometry: 10x10" not in app.xdotool("getwindowgeometry", w, check=False)]
            self.assertEqual(made, [])
            again = s.launch(APP)
            self.assertEqual(again.wait(30), 0, again.stderr)
            app.wait_window(20)
            app.signal()
            self.assertEqual(app.wait(), 0)

    def test_the_badge_and_the_titles_count_reach_the_dock(self):
        with Session(bus=True) as s:
            serve(s)
            s.server.start_page = "/badge"
            listener = LauncherEntryListener(s.bus_address)
            self.addCleanup(listener.close)
            s.tray_host("sni")
            app = s.launch(APP)
            app.wait_window()
            self.assertEqual(s.server.wait_report("ready"), "function")
            wait_until(lambda: listener.tray_title(app.pid) == PRODUCT, 30, what="the tray icon")
            steps = [
                ("badge", {"count": 4, "count-visible": True}, f"{PRODUCT} (4)"),
                ("clear", {"count": 0, "count-visible": False}, PRODUCT),
                ("title", {"count": 7, "count-visible": True}, f"{PRODUCT} (7)"),
                ("read", {"count": 0, "count-visible": False}, PRODUCT),
            ]
            for number, (step, properties, tray_title) in enumerate(steps, start=1):
                with self.subTest(step):
                    run_step(s, step)
                    self.assertEqual(listener.wait_update(number), (DESKTOP_ENTRY, properties))
                    wait_until(lambda: listener.tray_title(app.pid) == tray_title, 10, what="the tray's title")
            app.signal()
            self.assertEqual(app.wait(), 0)

    def test_notifications_are_withdrawn_when_the_window_gains_the_focus(self):
        with Session(wm=True, bus=True) as s:
            serve(s)
            s.server.start_page = "/notify"
            server = FakeNotificationServer(s.bus_address)
            self.addCleanup(server.close)
            permissions = s.home.config / "TrellinE2enative" / "permissions"
            permissions.parent.mkdir(parents=True, exist_ok=True)
            permissions.write_text(f"{ORIGIN} notifications allow\n")
            app = s.launch(APP)
            window = app.wait_window()
            self.assertEqual(s.server.wait_report("ready"), "granted")
            app.xdotool("windowminimize", "--sync", window)
            shown = server.wait_notification()
            self.assertEqual(shown["summary"], "New message")
            self.assertEqual(server.closed, [], "nothing is withdrawn while the window is away")

            app.xdotool("windowactivate", "--sync", window)
            wait_until(lambda: server.closed == [shown["id"]], 10, what="the notification to be withdrawn")
            self.assertTrue(s.server.wait_report("closed"))
            app.signal()
            self.assertEqual(app.wait(), 0)


def run_step(session, step):
    """Has the badge page run window.step(step), which it fetches from /next-step."""
    session.server.clear_reports()
    session.steps.append(step)
    wait_until(lambda: session.server.reports("done") == [step], 20, what=f"the page to do {step}")


if __name__ == "__main__":
    unittest.main()
