"""The tray's menu, driven over D-Bus the way a desktop's tray host drives it."""

import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until  # noqa: E402
from test_window_state import APP, APP_ID, decode_states, launch_settled, settle, state_file  # noqa: E402

MENU_PATH = "/org/ayatana/NotificationItem/" + re.sub(r"[^A-Za-z0-9]", "_", APP_ID) + "/Menu"


def dbus(session, *args):
    result = subprocess.run(["dbus-send", "--session", "--print-reply", *args], env=session.env(),
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip())
    return result.stdout


class TrayMenu:
    """The app's exported indicator menu: its items in order, and a way to click them. The app
    makes its tray once the desktop has a tray host: `host` is the kind the session gets, if any."""

    def __init__(self, session, app, host="sni"):
        self.session = session
        self.connection = wait_until(lambda: self._connection_of(app.pid), 30, what="the app on the bus")
        if host:
            session.tray_host(host)
            self.items = wait_until(self.exported_items, 30, what="the tray menu")  # [(id, label)]

    def _connection_of(self, pid):
        names = re.findall(r'string "(:[0-9.]+)"', dbus(self.session, "--dest=org.freedesktop.DBus",
                                                        "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"))
        for name in names:
            try:  # short-lived connections (dbus-send's own) may be gone by now
                reply = dbus(self.session, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name)
            except RuntimeError:
                continue
            if re.search(rf"uint32 {pid}\b", reply):
                return name
        return None

    def exported_items(self):
        try:
            layout = dbus(self.session, "--dest=" + self.connection, MENU_PATH, "com.canonical.dbusmenu.GetLayout",
                          "int32:0", "int32:-1", "array:string:")
        except RuntimeError:
            return None
        # Children of the root: each "struct { int32 <id> array [ ...properties... ] array [ ] }".
        items = []
        for block in re.split(r"variant\s+struct \{", layout)[1:]:
            item_id = int(re.search(r"int32 (-?\d+)", block).group(1))
            label = re.search(r'string "label"\s+variant\s+string "([^"]*)"', block)
            kind = re.search(r'string "type"\s+variant\s+string "([^"]*)"', block)
            items.append((item_id, label.group(1) if label else None, kind.group(1) if kind else None))
        return items

    def click(self, label):
        item_id = next(i for i, l, _ in self.items if l == label)
        dbus(self.session, "--dest=" + self.connection, MENU_PATH, "com.canonical.dbusmenu.Event",
             f"int32:{item_id}", "string:clicked", "variant:int32:0", f"uint32:{int(time.time())}")


def window_state(app):
    return app.xprop("WM_STATE")


class TrayTest(unittest.TestCase):
    def setUp(self):
        if subprocess.run(["sh", "-c", "command -v dbus-daemon dbus-send"], capture_output=True).returncode != 0:
            self.skipTest("no D-Bus tools on this machine")
        self.session = Session(wm=True, bus=True)
        self.addCleanup(self.session.close)
        self.app = launch_settled(self.session)
        self.menu = TrayMenu(self.session, self.app)

    def test_menu_is_show_hide_quit_without_separators(self):
        self.assertEqual([(label, kind) for _, label, kind in self.menu.items],
                         [("Show", None), ("Hide", None), ("Quit", None)])
        self.app.close_request()
        self.assertEqual(self.app.wait(), 0, self.app.stderr)

    def test_hide_minimizes_and_show_on_a_shown_window_changes_nothing(self):
        before = self.app.geometry()
        self.menu.click("Show")
        time.sleep(1)
        self.assertIn("Normal", window_state(self.app))
        self.assertEqual(self.app.geometry(), before)

        self.menu.click("Hide")
        wait_until(lambda: "Iconic" in window_state(self.app), 15, what="the window to be minimized")
        self.assertIsNone(self.app.process.poll())
        self.app.signal()
        self.assertEqual(self.app.wait(), 0, self.app.stderr)
        # Minimized, not hidden: the window still counted as shown when the state was saved.
        self.assertEqual(decode_states(state_file(self.session).read_bytes())["nimb"]["visible"], 1)

    def test_quit_saves_the_live_window_and_exits_zero(self):
        self.app.xdotool("windowsize", self.app.window, 610, 430)
        wait_until(lambda: self.app.geometry()["WIDTH"] == 610, what="the new size")
        settle(self.app)
        self.menu.click("Quit")
        self.assertEqual(self.app.wait(), 0, self.app.stderr)
        record = decode_states(state_file(self.session).read_bytes())["nimb"]
        # Quit closes the window as its close button does: the size is the window's at that moment.
        self.assertEqual((record["width"], record["height"]), (610, 430))


class TrayHostTest(unittest.TestCase):
    """A tray that no desktop can show is not made; it comes with the first host of either kind."""

    def test_the_tray_waits_for_a_host_of_either_kind(self):
        for kind in ("sni", "xembed"):
            with self.subTest(kind), Session(wm=True, bus=True) as session:
                app = launch_settled(session)
                menu = TrayMenu(session, app, host=None)
                time.sleep(1)
                self.assertIsNone(menu.exported_items(), "a tray made with no host to show it")
                session.tray_host(kind)
                wait_until(menu.exported_items, 30, what="the tray menu once a host is there")
                app.close_request()
                self.assertEqual(app.wait(), 0, app.stderr)

    def test_a_host_already_there_gets_the_tray_at_start(self):
        for kind in ("sni", "xembed"):
            with self.subTest(kind), Session(wm=True, bus=True) as session:
                session.tray_host(kind)
                app = launch_settled(session)
                wait_until(TrayMenu(session, app, host=None).exported_items, 30, what="the tray menu")
                app.close_request()
                self.assertEqual(app.wait(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
