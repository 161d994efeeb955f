"""trellin-make-app's window, from an install tree: typed into with real key presses, it reads the
site's name and icon, refuses bad input in the window, and makes an app that is in the menu."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from Xlib import display as xdisplay

import harness
import test_install
from harness import ORIGIN, Session, wait_until
from test_make_app import GREEN, serve_site, site_with_manifest
from test_make_app_installed import read_record

BUILD_DIR = Path(os.environ.get("TRELLIN_BUILD_DIR", "."))
sys.path.insert(0, str(Path(os.environ.get("TRELLIN_SOURCE_DIR", Path(__file__).resolve().parents[2])) / "scripts"))
import trellin_make_app_window as window  # noqa: E402  the titles the window shows


def window_title(session, window_id):
    """The window's _NET_WM_NAME, read from the X server."""
    connection = xdisplay.Display(session.display.name)
    try:
        x_window = connection.create_resource_object("window", int(window_id))
        title = x_window.get_full_property(connection.intern_atom("_NET_WM_NAME"), connection.intern_atom("UTF8_STRING"))
        return title.value.decode() if title else ""
    finally:
        connection.close()


class MakeAppWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="trellin-make-app-window-"))
        cls.install = cls.root / "install"
        test_install.install(BUILD_DIR, cls.install)
        cls.tools = cls.install / "lib" / "trellin"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_the_package_has_a_menu_entry_that_opens_the_window(self):
        entry = self.install / "share/applications/org.trellin.MakeApp.desktop"
        result = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        self.assertEqual(test_install.exec_argv(entry), ["trellin-make-app"])
        for size in (48, 256):
            self.assertEqual(test_install.png_size(
                self.install / f"share/icons/hicolor/{size}x{size}/apps/org.trellin.MakeApp.png"), (size, size))

    def wait_title(self, session, app, title, timeout=60):
        """Waits for the window's title; a title of the failure ends the wait at once."""
        def reached():
            current = window_title(session, app.window)
            if current == window.TITLE_NOT_MADE and title != current:
                self.fail(f"the window says the app is not made; stderr: {app.stderr}")
            return current == title
        wait_until(reached, timeout, what=f"the title {title!r}")

    def type_address(self, app, text):
        app.key("alt+a")  # the address field's mnemonic
        app.key("ctrl+a")
        app.xdotool("type", "--delay", "10", text)

    def test_an_app_made_in_the_window_is_in_the_application_menu(self):
        app_id, executable = "org.trellin.app.ManifestNotes", "trellin-manifest-notes"
        with Session() as s:
            serve_site(s.server, site_with_manifest())
            launch = s.home.root / "launch"
            launch.mkdir()
            (launch / "trellin-e2e-maker").symlink_to(self.install / "bin" / "trellin-make-app")
            harness.BIN_DIR = launch
            app = s.launch("maker")
            app.wait_window()
            self.wait_title(s, app, window.TITLE)
            prefix = s.home.path / ".local"

            # Input that the command line refuses is refused in the window, before anything is written.
            self.type_address(app, "ftp://example.com/")
            app.key("alt+m")
            self.wait_title(s, app, window.TITLE_NOT_MADE)
            self.assertFalse((prefix / "bin").exists())
            self.assertEqual(app.process.poll(), None)

            # Enter reads the site: its name and icon show as the app will have them.
            self.type_address(app, f"{ORIGIN}/site/")
            app.key("Return")
            self.wait_title(s, app, window.TITLE_READ.format(name="Manifest Notes"))
            app.key("alt+m")
            self.wait_title(s, app, window.TITLE_MADE.format(name="Manifest Notes"))
            self.assertEqual(app.stderr, "", "the tool's messages belong in the window")

            test_install.check_installed_app(self, prefix, app_id, executable, "Manifest Notes")
            record = read_record(self.tools, prefix / "bin" / executable, s.home.root / "record")
            self.assertIn(f'"url": "{ORIGIN}/site/"', record["app.json"].decode())
            self.assertIn('"width": 1400', record["app.json"].decode())
            middle = (64 * 128 + 64) * 4
            self.assertEqual(tuple(record["icon-128.rgba"][middle:middle + 4]), GREEN)
            # The icon shown is the one used: making the app did not fetch it again.
            fetched = [r for r in s.server.requests if r["path"] == "/site/icon-512.png"]
            self.assertEqual(len(fetched), 1)

            menu = subprocess.run(
                ["/usr/bin/python3", "-c", "import gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio;"
                 f"info = Gio.DesktopAppInfo.new('{app_id}.desktop'); print(info.get_name(), info.get_executable())"],
                capture_output=True, text=True, env=s.env())
            self.assertEqual(menu.stdout.strip(), f"Manifest Notes {prefix / 'bin' / executable}", menu.stderr)
            self.assertTrue((s.home.path / f".local/share/trellin/made-apps/{app_id}.json").is_file())

            app.close_request()
            self.assertEqual(app.wait(), 0)


if __name__ == "__main__":
    unittest.main()
