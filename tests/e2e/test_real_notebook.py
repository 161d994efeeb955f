"""A real notebook server (Debian's jupyter-notebook), signed in with a password and driven with
real clicks: a file of the list opens in the app's text editor in a window of the app, the
Download button saves the file with the session, and New > Text File (a blank window given its
address once the server has made the file) opens the new file's editor in a window of the app.
Nothing goes to the browser, nothing but the downloaded file is saved, and the windows a page
opened are not in the window state."""

import hashlib
import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import PORT, LoggedProcess, Session, wait_until  # noqa: E402
from test_window_state import decode_states  # noqa: E402

APP = "scripts"  # its address, /start on the port, is the server's base address
STATE_FILE = Path(".config/org.trellin.E2e.scripts/.window-state")
PASSWORD = "e2e-secret"
CSV = "name,count\nwidgets,3\n"
NOTEBOOK = "/usr/bin/jupyter-notebook"

# Where the notebook's pages put their controls in a 1200x700 window.
PASSWORD_FIELD = (600, 105)
FILE_LINK = (120, 179)
FILE_CHECKBOX = (57, 180)
DOWNLOAD_BUTTON = (239, 111)
NEW_MENU = (1120, 109)
NEW_TEXT_FILE = (1030, 209)


class NotebookServer(LoggedProcess):
    def __init__(self, session, directory):
        salt = "e2e"
        hashed = "sha1:" + salt + ":" + hashlib.sha1((PASSWORD + salt).encode()).hexdigest()
        command = [NOTEBOOK, "--no-browser", "--ip=127.0.0.1", f"--port={PORT}", "--NotebookApp.port_retries=0",
                   f"--notebook-dir={directory}", "--NotebookApp.token=", f"--NotebookApp.password={hashed}",
                   "--NotebookApp.base_url=/start/", "--NotebookApp.log_level=DEBUG"]
        if os.geteuid() == 0:
            command.append("--allow-root")
        super().__init__(command, session.env(), "notebook server")


class RealNotebookTest(unittest.TestCase):
    def test_files_and_documents_open_in_windows_of_the_app(self):
        self.assertTrue(Path(NOTEBOOK).exists(), "scripts/install-deps installs jupyter-notebook")
        session = Session(server=False)
        self.addCleanup(session.close)
        notebooks = session.home.root / "notebooks"
        notebooks.mkdir()
        (notebooks / "data.csv").write_text(CSV)
        server = NotebookServer(session, notebooks)
        self.addCleanup(server.stop)
        server.wait_line("is running at", timeout=120)

        app = session.launch(APP)
        self.addCleanup(app.stop)
        app.wait_window()
        # The sign-in page's script, which runs once the page is laid out.
        server.wait_line("GET /start/static/auth/js/main.min.js")
        app.focus()
        app.xdotool("mousemove", "--window", app.window, *PASSWORD_FIELD)
        app.xdotool("click", 1)
        app.xdotool("type", "--delay", "30", PASSWORD)
        app.key("Return")
        # The list of files is asked for once the tree page runs.
        server.wait_line("200 GET /start/api/contents?type=directory")
        env = app.env

        def click(point, window=None):
            app.xdotool("windowfocus", "--sync", window or app.window, check=False)
            app.xdotool("mousemove", "--window", window or app.window, *point)
            app.xdotool("click", 1)

        def others():
            return [w for w in app.window_ids() if w != app.window]

        def name_of(window):
            return subprocess.run(["xdotool", "getwindowname", window], env=env, capture_output=True,
                                  text=True).stdout.strip()

        def close_button(window):
            main, app.window = app.window, window
            try:
                app.close_request()
            finally:
                app.window = main
            wait_until(lambda: window not in app.window_ids(), what="the window to close")

        downloads = session.home.downloads
        # A file of the list: a link to the editor page (/edit/data.csv) in a new window.
        click(FILE_LINK)
        editor = wait_until(lambda: others() and others()[0], what="the editor's window")
        wait_until(lambda: name_of(editor) == "data.csv - Jupyter Text Editor", what="the editor's title")
        self.assertEqual(list(downloads.iterdir()), [])
        self.assertEqual(session.home.opened_urls(), [])
        close_button(editor)

        # Download: window.open(".../files/data.csv?download=1", "_blank"), answered as an attachment
        # to the signed-in session only.
        click(FILE_CHECKBOX)
        click(DOWNLOAD_BUTTON)
        wait_until(lambda: (downloads / "data.csv").exists() and (downloads / "data.csv").read_text() == CSV,
                   what="the downloaded file")
        self.assertEqual(server.count("GET /start/files/data.csv?download=1"), 1)
        wait_until(lambda: others() == [], what="no window to be left")

        # New > Text File: a blank window, given the editor's address once the file exists.
        click(NEW_MENU)
        click(NEW_TEXT_FILE)
        created = wait_until(lambda: others() and others()[0], what="the new file's window")
        wait_until(lambda: name_of(created) == "untitled.txt - Jupyter Text Editor", what="the new file's editor")
        self.assertTrue((notebooks / "untitled.txt").exists())
        self.assertEqual(sorted(p.name for p in downloads.iterdir()), ["data.csv"])
        self.assertEqual(session.home.opened_urls(), [])

        app.close_request()
        self.assertEqual(app.wait(), 0, app.stderr)
        self.assertEqual(list(decode_states((session.home.path / STATE_FILE).read_bytes())), ["nimb"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
