"""The installed Trellin that apps are made from (cmake/Install.cmake puts it there): the
executable in <prefix>/bin, the tools in <prefix>/lib/trellin, the templates and make-app.json
in <prefix>/share/trellin."""

import json
import os
import subprocess
from pathlib import Path

from .errors import BadInput, IncompleteInstallation, InstallError

TOOLS = ("trellin-record", "trellin-icon-image", "trellin-make-icon", "trellin-check-shortcut")


class Installation:
    def __init__(self, prefix):
        prefix = Path(prefix)
        self.tools = prefix / "lib" / "trellin"
        self.share = prefix / "share" / "trellin"
        try:
            self.settings = json.loads((self.share / "make-app.json").read_text(encoding="utf-8"))
        except (OSError, ValueError) as error:
            raise IncompleteInstallation(
                f"the installed Trellin is incomplete: {self.share / 'make-app.json'}: {error}") from None
        self.executable = prefix / "bin" / self.settings["executable"]
        for path in (self.executable, *(self.tool(name) for name in TOOLS)):
            if not os.access(path, os.X_OK):
                raise IncompleteInstallation(f"the installed Trellin is incomplete: {path} is missing")

    def tool(self, name):
        return self.tools / name

    def template(self, name):
        return (self.share / name).read_text(encoding="utf-8")

    @property
    def version(self):
        return self.settings["version"]

    @property
    def icon_sizes(self):
        return self.settings["icon_sizes"]


def run_tool(command, error=InstallError):
    """Runs one of Trellin's tools and gives what it printed; its own message, when it fails,
    becomes the given error."""
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True)
    if result.returncode != 0:
        message = result.stderr.strip() or f"exit status {result.returncode}"
        raise error(f"{Path(command[0]).name} failed: {message}")
    return result.stdout


def check_shortcut(installation, shortcut):
    """A shortcut is read by the app's own reader, so what is accepted here is what the app takes."""
    if not shortcut:
        return
    check = subprocess.run([installation.tool("trellin-check-shortcut"), shortcut], capture_output=True, text=True)
    if check.returncode != 0:
        raise BadInput(f"the shortcut \"{shortcut}\" cannot be used: {check.stderr.strip()}")
