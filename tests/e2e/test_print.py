"""Printing: Ctrl+P and the page's window.print() open the print dialog for the page; printed to
a PDF file, the page's text is in it."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until  # noqa: E402


def pdf_text(path):
    return subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True, timeout=30).stdout


class PrintTest(unittest.TestCase):
    def test_ctrl_p_and_window_print_print_the_page(self):
        with Session() as session:
            session.server.start_page = "/browser/print.html"
            # The print-to-file printer writes output.pdf into the working directory.
            previous = os.getcwd()
            os.chdir(session.home.path)
            self.addCleanup(os.chdir, previous)
            app = session.launch("scripts")
            app.wait_window()
            session.server.wait_report("ready")
            output = session.home.path / "output.pdf"

            def print_with(start):
                start()
                dialog = wait_until(lambda: [w for w in app.window_ids() if w != app.window], 20,
                                    what="the print dialog")[0]
                app.xdotool("windowfocus", "--sync", dialog, check=False)
                # The one printer here is "Print to File"; select it and press _Print.
                app.xdotool("key", "Down")
                app.xdotool("key", "alt+p")
                wait_until(lambda: output.exists() and "Seventeen umbrellas" in pdf_text(output), 30,
                           what="the page in the PDF")
                wait_until(lambda: len(app.window_ids()) == 1, 10, what="the dialog to go")
                output.unlink()

            print_with(lambda: app.key("ctrl+p"))
            app.xdotool("mousemove", "--window", app.window, 40, 140)  # the page's Print button
            print_with(lambda: app.xdotool("click", 1))
            app.stop()


if __name__ == "__main__":
    unittest.main()
