"""The window comes back with the size, position and flags it had when the app last ended."""

import struct
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until  # noqa: E402

APP = "state"
APP_ID = "org.trellin.E2e.state"
CONFIGURED_SIZE = (800, 600)

RECORD = struct.Struct("<ddiiiiBBBB")
FIELDS = ("width", "height", "x", "y", "previous_x", "previous_y", "maximized", "visible", "decorated", "fullscreen")


def encode_states(records):
    """The state file's bytes for [(label, {field: value})], in that order."""
    out = struct.pack("<Q", len(records))
    for label, record in records:
        encoded = label.encode()
        out += struct.pack("<Q", len(encoded)) + encoded + RECORD.pack(*(record[f] for f in FIELDS))
    return out


def decode_states(data):
    """{label: {field: value}}, decoded independently of the app; raises on a malformed file."""
    (count,), offset, table = struct.unpack_from("<Q", data), 8, {}
    for _ in range(count):
        (length,) = struct.unpack_from("<Q", data, offset)
        label = data[offset + 8:offset + 8 + length].decode()
        offset += 8 + length
        table[label] = dict(zip(FIELDS, RECORD.unpack_from(data, offset)))
        offset += RECORD.size
    return table


def state_file(session):
    return session.home.config / APP_ID / ".window-state"


def launch_settled(session):
    """Starts the app and waits until its window is mapped and the window manager is done with it."""
    app = session.launch(APP)
    app.wait_window()
    settle(app)
    return app


def settle(app, timeout=15.0):
    """Waits until the window's geometry stops changing."""
    last = [None]

    def steady():
        now = app.geometry()
        same = now == last[0]
        last[0] = now
        return now if same else None
    return wait_until(steady, timeout, interval=0.5, what="the window to settle")


def set_maximized(session, app, maximized):
    """Asks the window manager to maximize or restore the window, as its title-bar button does."""
    from Xlib import X, display, protocol
    connection = display.Display(session.display.name)
    try:
        root = connection.screen().root
        window = connection.create_resource_object("window", int(app.window))
        state = connection.intern_atom("_NET_WM_STATE")
        horizontal = connection.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")
        vertical = connection.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT")
        event = protocol.event.ClientMessage(window=window, client_type=state,
                                             data=(32, [1 if maximized else 0, horizontal, vertical, 1, 0]))
        root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        connection.sync()
    finally:
        connection.close()


def is_maximized(app):
    return "_NET_WM_STATE_MAXIMIZED_VERT" in app.xprop("_NET_WM_STATE")


def end_by_close(test, app):
    app.close_request()
    test.assertEqual(app.wait(), 0, app.stderr)


class WindowStateTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(wm=True)
        self.addCleanup(self.session.close)
        self.file = state_file(self.session)

    def move_and_resize(self, app, x, y, width, height):
        app.xdotool("windowsize", app.window, width, height)
        app.xdotool("windowmove", app.window, x, y)
        wait_until(lambda: (app.geometry()["WIDTH"], app.geometry()["HEIGHT"]) == (width, height),
                   what="the new size")
        return settle(app)

    def test_first_start_writes_the_file_only_at_exit(self):
        app = launch_settled(self.session)
        geometry = app.geometry()
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), CONFIGURED_SIZE)
        self.assertFalse(self.file.exists(), "the file is written when the program ends, not before")
        end_by_close(self, app)

        data = self.file.read_bytes()
        self.assertEqual(len(data), 56)
        record = decode_states(data)["nimb"]
        self.assertEqual((record["width"], record["height"]), CONFIGURED_SIZE)
        self.assertEqual((record["maximized"], record["visible"], record["decorated"], record["fullscreen"]),
                         (0, 1, 1, 0))

    def test_moved_and_resized_window_comes_back_the_same(self):
        app = launch_settled(self.session)
        moved = self.move_and_resize(app, 250, 180, 640, 480)
        end_by_close(self, app)
        record = decode_states(self.file.read_bytes())["nimb"]
        self.assertEqual((record["width"], record["height"]), (640, 480))

        again = launch_settled(self.session)
        self.assertEqual(again.geometry(), moved)
        end_by_close(self, again)

    def test_sigterm_saves_and_exits_zero(self):
        app = launch_settled(self.session)
        moved = self.move_and_resize(app, 120, 90, 700, 450)
        app.signal()
        self.assertEqual(app.wait(), 0, app.stderr)
        record = decode_states(self.file.read_bytes())["nimb"]
        self.assertEqual((record["width"], record["height"]), (700, 450))

        again = launch_settled(self.session)
        self.assertEqual(again.geometry(), moved)
        again.signal()
        self.assertEqual(again.wait(), 0, again.stderr)

    def write_state(self, **fields):
        record = {"width": 640.0, "height": 480.0, "x": 0, "y": 0, "previous_x": 0, "previous_y": 0,
                  "maximized": 0, "visible": 1, "decorated": 1, "fullscreen": 0, **fields}
        self.file.parent.mkdir(parents=True, exist_ok=True)
        self.file.write_bytes(encode_states([("nimb", record)]))

    def test_stored_size_beyond_the_screen_is_cut_to_it(self):
        # The display is 1920x1080; GTK would take 1e9 as 32767.
        for width, height in ((1e9, 1e9), (float("nan"), 500.0), (0.0, -3.0)):
            with self.subTest(width=width, height=height):
                self.write_state(width=width, height=height)
                app = launch_settled(self.session)
                geometry = app.geometry()
                self.assertLessEqual(geometry["WIDTH"], 1920)
                self.assertLessEqual(geometry["HEIGHT"], 1080)
                if width != 1e9:
                    self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), CONFIGURED_SIZE)
                end_by_close(self, app)

    def test_maximized_window_comes_back_maximized(self):
        # Where it returns on leaving the maximized state is the position before its latest move;
        # a window manager may pass through intermediate positions while maximizing, so that
        # position is checked by the unit tests, not here.
        app = launch_settled(self.session)
        set_maximized(self.session, app, True)
        wait_until(lambda: is_maximized(app), what="the window to maximize")
        settle(app)
        end_by_close(self, app)
        record = decode_states(self.file.read_bytes())["nimb"]
        self.assertEqual(record["maximized"], 1)
        self.assertEqual((record["width"], record["height"]), CONFIGURED_SIZE)  # not the maximized size

        again = launch_settled(self.session)
        self.assertTrue(is_maximized(again))
        set_maximized(self.session, again, False)
        wait_until(lambda: not is_maximized(again), what="the window to leave the maximized state")
        geometry = settle(again)
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), CONFIGURED_SIZE)
        end_by_close(self, again)

    def test_position_on_a_monitor_that_is_gone_is_not_applied(self):
        self.file.parent.mkdir(parents=True)
        record = dict(width=500, height=400, x=5000, y=5000, previous_x=0, previous_y=0,
                      maximized=0, visible=1, decorated=1, fullscreen=0)
        self.file.write_bytes(encode_states([("nimb", record)]))
        app = launch_settled(self.session)
        geometry = app.geometry()
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), (500, 400))
        self.assertLess(geometry["X"], 1920)  # the Xvfb screen is 1920x1080
        self.assertLess(geometry["Y"], 1080)
        end_by_close(self, app)

    def test_malformed_file_is_ignored_and_replaced(self):
        good = encode_states([("nimb", dict(width=500, height=400, x=10, y=10, previous_x=0, previous_y=0,
                                            maximized=0, visible=1, decorated=1, fullscreen=0))])
        cases = {
            "empty": b"",
            "boolean byte 2": good[:-1] + b"\x02",
            "cut short": good[:-1],
            "label not UTF-8": good.replace(b"nimb", b"ni\xffb"),
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.file.parent.mkdir(parents=True, exist_ok=True)
                self.file.write_bytes(data)
                app = launch_settled(self.session)
                geometry = app.geometry()
                self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), CONFIGURED_SIZE)
                end_by_close(self, app)
                data = self.file.read_bytes()
                self.assertEqual(len(data), 56)
                self.assertEqual(decode_states(data)["nimb"]["width"], CONFIGURED_SIZE[0])

    def test_records_of_other_labels_are_kept(self):
        other = dict(width=1.5, height=2.25, x=-3, y=4, previous_x=5, previous_y=-6,
                     maximized=1, visible=0, decorated=0, fullscreen=1)
        nimb = dict(width=640, height=480, x=100, y=100, previous_x=0, previous_y=0,
                    maximized=0, visible=1, decorated=1, fullscreen=0)
        self.file.parent.mkdir(parents=True)
        self.file.write_bytes(encode_states([("other window", other), ("nimb", nimb)]))
        end_by_close(self, launch_settled(self.session))
        table = decode_states(self.file.read_bytes())
        self.assertEqual(table["other window"], other)
        self.assertEqual(set(table), {"other window", "nimb"})


if __name__ == "__main__":
    unittest.main()
