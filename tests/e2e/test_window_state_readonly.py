"""A state file that cannot be written: the app still ends with status 0 and the old file stays."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

# Root ignores permission bits, so as root the directory is made read-only by a read-only bind
# mount, in a mount namespace of this test's own.
if os.geteuid() == 0 and not os.environ.get("TRELLIN_E2E_MOUNT_NS"):
    os.environ["TRELLIN_E2E_MOUNT_NS"] = "1"
    try:
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", "--", sys.executable, *sys.argv])
    except OSError:
        pass  # no unshare: the tests below skip

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session  # noqa: E402
from test_window_state import encode_states, launch_settled, state_file  # noqa: E402
from test_tray import TrayMenu  # noqa: E402

OLD = encode_states([("nimb", dict(width=640, height=480, x=100, y=80, previous_x=0, previous_y=0,
                                   maximized=0, visible=1, decorated=1, fullscreen=0))])


def make_read_only(directory):
    if os.geteuid() != 0:
        directory.chmod(0o555)
        return True
    if not os.environ.get("TRELLIN_E2E_MOUNT_NS"):
        return False
    for command in (["mount", "--bind", str(directory), str(directory)],
                    ["mount", "-o", "remount,bind,ro", str(directory)]):
        if subprocess.run(command, capture_output=True).returncode != 0:
            return False
    return True


def undo_read_only(directory):
    if os.geteuid() != 0:
        directory.chmod(0o755)
    else:
        subprocess.run(["umount", str(directory)], capture_output=True)


class ReadOnlyStateTest(unittest.TestCase):
    def test_failed_save_exits_zero_and_keeps_the_old_file(self):
        for ending in ("close", "sigterm", "tray quit"):
            with self.subTest(ending), Session(wm=True, bus=(ending == "tray quit")) as session:
                file = state_file(session)
                file.parent.mkdir(parents=True)
                file.write_bytes(OLD)
                if not make_read_only(file.parent):
                    self.skipTest("cannot make a directory read-only here")
                try:
                    app = launch_settled(session)
                    app.xdotool("windowsize", app.window, 500, 400)
                    if ending == "close":
                        app.close_request()
                    elif ending == "sigterm":
                        app.signal()
                    else:
                        TrayMenu(session, app).click("Quit")
                    self.assertEqual(app.wait(), 0, app.stderr)
                    self.assertEqual(file.read_bytes(), OLD)
                    self.assertEqual(sorted(p.name for p in file.parent.iterdir()), [".window-state"])
                finally:
                    undo_read_only(file.parent)

if __name__ == "__main__":
    unittest.main()
