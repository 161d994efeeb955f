"""The apps made for this user: each install is remembered so that --refresh finds it again
after Trellin is updated; --remove takes back what an install put into a prefix."""

import enum
import html
import json
import os
import re
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

from .app_files import write_atomically
from .errors import InstalledByPackage, MakeAppError, NameTaken, NotInstalled
from .identity import Identity, derive_identity, url_host
from .inputs import check_name
from .installation import run_tool


def made_apps_dir():
    data = os.environ.get("XDG_DATA_HOME", "")
    return (Path(data) if os.path.isabs(data) else Path.home() / ".local" / "share") / "trellin" / "made-apps"


def config_home():
    config = os.environ.get("XDG_CONFIG_HOME", "")
    return Path(config) if os.path.isabs(config) else Path.home() / ".config"


def remember_app(identity, executable, **details):
    """details: what --refresh needs to read the site again (its address, and whether the name
    and the icon were left to the site)."""
    write_atomically(made_apps_dir() / f"{identity.app_id}.json",
                     json.dumps({"name": identity.name, "executable": str(executable), "product": identity.product,
                                 **details}, ensure_ascii=False) + "\n")


_HOMEPAGE = re.compile(r'<url type="homepage">([^<]*)</url>')


def made_for(identity, prefix):
    """The address the app of this identity was made for: as remembered, else as its installed
    metainfo says (an app remembered before the address was); None for an app not made yet."""
    prefixes = [prefix]
    try:
        made = json.loads((made_apps_dir() / f"{identity.app_id}.json").read_text(encoding="utf-8"))
        if isinstance(made.get("url"), str):
            return made["url"]
        prefixes.insert(0, Path(made["executable"]).parent.parent)
    except (OSError, ValueError, KeyError, TypeError, AttributeError):
        pass
    for where in prefixes:
        try:
            found = _HOMEPAGE.search((where / "share" / "metainfo" / f"{identity.app_id}.metainfo.xml")
                                     .read_text(encoding="utf-8", errors="replace"))
        except OSError:
            continue
        if found:
            return html.unescape(found.group(1))
    return None


def check_not_taken(identity, url, prefix):
    """Refuses to make an app under the name of one made for another site: the new one would run
    as the same program, with that site's cookies, storage and permissions. Making it again for
    the same host (another page, or https for http) is an update, and keeps the data."""
    existing = made_for(identity, prefix)
    if existing is None or url_host(existing) == url_host(url):
        return
    raise NameTaken(f"\"{identity.name}\" is already the app for {existing}, and the new one would take over its "
                    f"data; to keep both, give this app another NAME (as in: trellin-make-app {url} "
                    f"\"{identity.name} {url_host(url)}\"); to replace that app, add --replace")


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


def remembered_identity(name, prefix):
    """The identity of an app installed into prefix that now carries this name, which --refresh
    took from its site: the identity it was made with stays. None when no such app is remembered,
    or when the name itself gives a remembered app's identity."""
    directory = made_apps_dir()
    if (directory / f"{derive_identity(name, '').app_id}.json").is_file():
        return None
    for entry in sorted(directory.glob("*.json")) if directory.is_dir() else []:
        try:
            made = json.loads(entry.read_text(encoding="utf-8"))
            if made.get("name") == name and made.get("product") and Path(made["executable"]).parent.parent == prefix:
                return Identity(name, made["product"], entry.stem)
        except (OSError, ValueError, KeyError, TypeError):
            continue
    return None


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
    identity = remembered_identity(check_name(name), prefix) or derive_identity(check_name(name), "")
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
