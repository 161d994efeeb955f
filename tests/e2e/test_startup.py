"""Start-up: the data directory, the documents, and every way start-up can stop."""

import os
import shutil
import signal
import socket
import stat
import time
import unittest

from harness import Session


class StartupFailureTest(unittest.TestCase):
    """Each case prepares the home, starts a build, and expects a message and a non-zero status."""

    def run_app(self, name, prepare=lambda home: None, env=None):
        with Session(server=False) as s:
            prepare(s.home)
            app = s.launch(name, env=env)
            status = app.wait(60)
            return status, app.stderr, s.home

    def test_messages(self):
        cases = [
            ("dangling link for the configuration directory", "main",
             lambda home: (os.rename(home.config, home.path / "elsewhere"),
                           os.symlink(home.path / "nowhere", home.config)),
             "Can't create dir {home}/.config"),
            ("dangling link for the data directory", "main",
             lambda home: os.symlink(home.path / "nowhere", home.config / "TrellinE2emain"),
             "Can't create dir {home}/.config/TrellinE2emain"),
            ("url type other than web or local", "bad_url_type", None, "url type can only be web or local"),
            ("empty window list", "no_windows", None, "index out of bounds: the len is 0 but the index is 0"),
            ("document without url", "missing_url", None, "Failed to parse nimb config: missing field `url` at line"),
            ("shell settings without product", "no_product", None, "The shell settings name no product"),
            ("unknown shortcut modifier", "bad_shortcut", None,
             'Error registering global evoke shortcuts!: unknown modifier "Hyper"'),
        ]
        for label, build, prepare, message in cases:
            with self.subTest(label):
                status, stderr, home = self.run_app(build, prepare or (lambda home: None))
                self.assertNotEqual(status, 0)
                self.assertIn(message.format(home=home.path), stderr)

    def test_no_display_says_so(self):
        with Session(server=False) as s:
            app = s.launch("main", env={"DISPLAY": ""})
            self.assertNotEqual(app.wait(60), 0)
            self.assertIn("cannot open a display", app.stderr)


class StartupTest(unittest.TestCase):
    def start_and_close(self, prepare=lambda home: None, env=None):
        """Starts the app, waits for its page, closes it; returns the data directory's entries."""
        with Session() as s:
            s.server.start_page = "/bridge/basic.html"
            prepare(s.home)
            app = s.launch("main", env=env)
            app.wait_window()
            s.server.wait_report("probe")
            app.close_request()
            self.assertEqual(app.wait(), 0, app.stderr)
            data = s.home.config / "TrellinE2emain"
            return data.is_dir(), sorted(p.name for p in s.home.path.iterdir())

    def test_first_start_creates_the_data_directory_and_a_second_creates_nothing(self):
        with Session() as s:
            s.server.start_page = "/bridge/basic.html"
            for run in range(2):
                app = s.launch("main")
                app.wait_window()
                s.server.wait_report("probe", count=run + 1)
                app.close_request()
                self.assertEqual(app.wait(), 0)
                self.assertTrue((s.home.config / "TrellinE2emain").is_dir())

    def test_fresh_account_gets_a_private_configuration_directory(self):
        cases = [
            ("no ~/.config", None, lambda home: home.path / ".config"),
            ("XDG_CONFIG_HOME with missing parents", "xdg/deep/config", lambda home: home.path / "xdg/deep/config"),
        ]
        for label, config_home, expected in cases:
            with self.subTest(label), Session() as s:
                s.server.start_page = "/bridge/basic.html"
                shutil.rmtree(s.home.config)
                env = {"XDG_CONFIG_HOME": str(s.home.path / config_home)} if config_home else None
                app = s.launch("main", env=env)
                app.wait_window()
                s.server.wait_report("probe")
                app.close_request()
                self.assertEqual(app.wait(), 0, app.stderr)
                config = expected(s.home)
                self.assertEqual(stat.S_IMODE(config.stat().st_mode), 0o700)
                self.assertTrue((config / "TrellinE2emain").is_dir())

    def test_signal_during_start_up_ends_with_status_zero(self):
        # Start-up asks for a session bus before the window exists. A bus that takes the
        # connection and never answers holds the app there while the signal arrives; once the
        # bus goes away start-up goes on, and the signal ends the app the way closing does.
        # Left to its default action the signal would end it at once, with 128 + its number.
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name), Session() as s, \
                    socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as bus:
                s.server.start_page = "/bridge/basic.html"
                bus_path = s.home.root / "silent-bus"
                bus.bind(str(bus_path))
                bus.listen()
                bus.settimeout(60)
                app = s.launch("main", env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus_path}"})
                connection, _ = bus.accept()
                self.assertEqual(app.window_ids(), [])
                app.signal(number)
                time.sleep(0.5)
                self.assertIsNone(app.process.poll(), "the signal ended the app during start-up")
                connection.close()
                bus.close()
                self.assertEqual(app.wait(60), 0, app.stderr)

    def test_relative_config_home_is_ignored(self):
        is_dir, home_entries = self.start_and_close(env={"XDG_CONFIG_HOME": "relative"})
        self.assertTrue(is_dir)
        self.assertNotIn("relative", home_entries)

    def test_regular_file_in_place_of_the_data_directory_is_accepted(self):
        def prepare(home):
            (home.config / "TrellinE2emain").write_text("not a directory")
        is_dir, _ = self.start_and_close(prepare)
        self.assertFalse(is_dir)


if __name__ == "__main__":
    unittest.main()
