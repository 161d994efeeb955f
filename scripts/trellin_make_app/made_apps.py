"""The apps made for this user: each install is remembered so that --refresh finds it again
after Trellin is updated; --remove takes back what an install put into a prefix."""

import enum
import json
import os
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

from .app_files import write_atomically
from .errors import InstalledByPackage, MakeAppError, NotInstalled
from .identity import Identity, derive_identity
from .inputs import check_name
from .installation import run_tool


def made_apps_dir():
    data = os.environ.get("XDG_DATA_HOME", "")
    return (Path(data) if os.path.isabs(data) else Path.home() / ".local" / "share") / "trellin" / "made-apps"


def config_home():
    config = os.environ.get("XDG_CONFIG_HOME", "")
    return Path(config) if os.path.isabs(config) else Path.home() / ".config"


def remember_app(identity, executable):
    write_atomically(made_apps_dir() / f"{identity.app_id}.json",
                     json.dumps({"name": identity.name, "executable": str(executable)}, ensure_ascii=False) + "\n")


class Refresh(enum.Enum):
    REFRESHED = "refreshed"
    FORGOTTEN = "forgotten"  # its executable is gone, and so is the note of it
    UNREADABLE = "unreadable"  # the note of it cannot be read
    FAILED = "failed"  # left as it was


@dataclass(frozen=True)
class Refreshed:
    entry: Path  # the note of the app in made_apps_dir()
    outcome: Refresh
    name: str | None = None
    executable: Path | None = None
    problem: str | None = None

    @property
    def failed(self):
        return self.outcome in (Refresh.UNREADABLE, Refresh.FAILED)


def refresh_apps(installation):
    """Every app made for this user made again from the installed executable, each keeping its
    own record; its data is never touched. An app whose executable is gone is forgotten."""
    directory = made_apps_dir()
    outcomes = []
    for entry in sorted(directory.glob("*.json")) if directory.is_dir() else []:
        try:
            made = json.loads(entry.read_text(encoding="utf-8"))
            executable = Path(made["executable"])
        except (OSError, ValueError, KeyError, TypeError) as error:
            outcomes.append(Refreshed(entry, Refresh.UNREADABLE, problem=str(error)))
            continue
        name = made.get("name")
        if not executable.is_file():
            entry.unlink()
            outcomes.append(Refreshed(entry, Refresh.FORGOTTEN, name, executable))
            continue
        try:
            run_tool([installation.tool("trellin-record"), "write", installation.executable, executable,
                      "--record-of", executable])
            outcomes.append(Refreshed(entry, Refresh.REFRESHED, name, executable))
        except MakeAppError as error:
            outcomes.append(Refreshed(entry, Refresh.FAILED, name, executable, str(error)))
    return outcomes


@dataclass(frozen=True)
class Removal:
    identity: Identity
    prefix: Path
    removed: list = field(default_factory=list)  # the install's files
    purged: list = field(default_factory=list)  # data directories deleted
    kept: list = field(default_factory=list)  # data directories left in place


def remove_app(name, prefix, purge=False):
    """Removes what an install into prefix put there for the app of that name: executable,
    desktop entry, icons and metainfo, and the note of it for --refresh; with purge its data and
    window state too. An app that a package installed is left to the package manager."""
    identity = derive_identity(check_name(name), "")
    app_id = identity.app_id
    installed = [prefix / "bin" / identity.executable,
                 prefix / "share" / "applications" / f"{app_id}.desktop",
                 prefix / "share" / "metainfo" / f"{app_id}.metainfo.xml",
                 *sorted((prefix / "share" / "icons" / "hicolor").glob(f"*/apps/{app_id}.png"))]
    installed = [path for path in installed if path.is_file() or path.is_symlink()]
    if installed and shutil.which("dpkg-query"):
        owner = subprocess.run(["dpkg-query", "-S", str(installed[0])], capture_output=True, text=True)
        if owner.returncode == 0:
            package = owner.stdout.split(":", 1)[0]
            raise InstalledByPackage(f"\"{identity.name}\" was installed by the package {package}; remove it with: "
                                     f"sudo apt remove {package}", package)
    for path in installed:
        path.unlink()
    remembered = made_apps_dir() / f"{app_id}.json"
    if remembered.is_file():
        remembered.unlink()

    data = [config_home() / identity.product, config_home() / app_id]
    purged = []
    if purge:
        for directory in data:
            if directory.is_dir() and not directory.is_symlink():
                shutil.rmtree(directory)
                purged.append(directory)
    if not installed and not purged:
        raise NotInstalled(f"no app named \"{identity.name}\" ({app_id}) is installed in {prefix}")
    kept = [directory for directory in data if directory.exists()]
    return Removal(identity, prefix, installed, purged, kept)
