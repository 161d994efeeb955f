"""Making one app, in the steps the front ends run: prepare its files in a work directory, then
install them into a prefix (here) and/or package them (app_files.build_deb). What the request
gives wins; only what it leaves open is asked of the site. What the site's manifest brings
besides (shortcuts, links and files the app opens) is always read from it."""

import json
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

from . import ignore
from .app_files import (SHORTCUT_ICON_SIZE, AppFiles, autostart_entry, desktop_exec, install_tree, mime_package_path,
                        write_atomically, write_documents)
from .errors import InstallError, MakeAppError
from .icons import check_icon_with, import_picture, make_icon
from .identity import Identity, derive_identity
from .installation import check_shortcut, run_tool
from .made_apps import check_not_taken, config_home, remember_app
from .manifest_features import Features, features_from_document, read_features
from .site import fetch, read_site, site_name


def site_for(request, report=ignore):
    """The site's reading when the request leaves the name or the picture open, else None."""
    return read_site(request.url, report) if request.name is None or request.picture is None else None


def app_identity(request, site, report=ignore):
    """The identity of the app under the request's name, or else the one the site gives."""
    name = request.name
    if name is None:
        name = site_name(site, request.url)
        report(f"the app's name is \"{name}\"")
    return derive_identity(name, request.url)


def site_features(site, url, report=ignore):
    """What the site's manifest brings the app at url; each part left out is reported."""
    if site is None or site.manifest is None:
        return Features()
    return read_features(site.manifest, site.manifest_url, url, lambda text: report(f"the manifest: {text}"))


def fetch_shortcut_icons(installation, features, work, report=ignore, deadline=None):
    """shortcut number (from 1) -> its icon as a PNG in work, for the shortcuts whose icon the
    app's icon tool accepts; the others go without one, reported."""
    check = check_icon_with(installation.tool("trellin-icon-image"))
    found = {}
    for number, shortcut in enumerate(features.shortcuts, 1):
        if shortcut.icon is None:
            continue
        directory = work / f"shortcut-{number}"
        directory.mkdir(parents=True, exist_ok=True)
        picture = directory / "picture"
        try:
            picture.write_bytes(fetch(shortcut.icon, "icon", deadline))
            problem = check(picture)
            if problem:
                raise MakeAppError(problem)
            import_picture(installation, picture, directory / "icon.rgba")
            run_tool([installation.tool("trellin-icon-image"), "png", directory / "icon.rgba",
                      str(SHORTCUT_ICON_SIZE), directory / "icon.png"])
        except MakeAppError as error:
            report(f"the icon of the shortcut \"{shortcut.name}\" is not used: {error}")
            continue
        found[number] = directory / "icon.png"
    return found


def prepare_app(installation, request, work, report=ignore):
    """The app's icon and documents in work, ready to install or package (app_files.AppFiles)."""
    check_shortcut(installation, request.shortcut)
    site = read_site(request.url, report)
    identity = app_identity(request, site, report)
    icons = make_icon(installation, work, request.picture, site, report)
    features = site_features(site, request.url, report)
    for line in features.describe():
        report(line[0].lower() + line[1:])
    shortcut_icons = fetch_shortcut_icons(installation, features, work, report, site.deadline)
    return write_documents(installation, request, identity, icons.sizes, work, features, shortcut_icons)


@dataclass(frozen=True)
class Installed:
    name: str
    prefix: Path
    executable: Path
    autostart: Path | None = None

    def summary(self):
        text = f"installed \"{self.name}\" into {self.prefix}; it is in the application menu"
        return text + (f", and starts at login ({self.autostart})" if self.autostart else "")


def autostart_path(app_id):
    return config_home() / "autostart" / f"{app_id}.desktop"


def update_databases(prefix, report=ignore):
    """The desktop's caches of MIME types and of which app opens which, brought up to date with
    the tools that keep them, where those are installed."""
    for tool, directory in (("update-mime-database", prefix / "share" / "mime"),
                            ("update-desktop-database", prefix / "share" / "applications")):
        if not shutil.which(tool) or not directory.is_dir():
            continue
        result = subprocess.run([tool, str(directory)], capture_output=True, text=True)
        if result.returncode != 0:
            report(f"{tool} failed: {result.stderr.strip() or result.returncode}")
    # The last app that opened links or files is gone: its removal leaves no empty cache behind.
    cache = prefix / "share" / "applications" / "mimeinfo.cache"
    try:
        if cache.read_text(encoding="utf-8", errors="replace").split() == ["[MIME", "Cache]"]:
            cache.unlink()
    except OSError:
        pass


def set_autostart(app, runs_from, autostart):
    """Writes the app's autostart entry, or takes it away; gives its path when it is there."""
    path = autostart_path(app.identity.app_id)
    if autostart:
        write_atomically(path, autostart_entry(app, runs_from))
        return path
    if path.is_file() or path.is_symlink():
        path.unlink()
    return None


def install_app(installation, app, prefix, autostart=False, request=None, report=ignore, replace=False):
    """The app installed into prefix, started at login when autostart is set (an earlier
    autostart entry goes otherwise), and remembered for --refresh with what the request left to
    the site. An app of the same name made for another site is replaced only when replace is set."""
    if not replace:
        check_not_taken(app.identity, app.url, prefix)
    desktop_exec(prefix / "bin" / app.executable)  # a prefix no desktop entry can name fails before a file is written
    had_package = mime_package_path(prefix, app.identity.app_id).is_file()
    executable = install_tree(installation, app, prefix, prefix)
    try:
        started = set_autostart(app, prefix, autostart)
        remember_app(app.identity, executable, url=app.url, **({} if request is None else {
            "name_from_site": request.name is None,
            "icon_from_site": request.picture is None}))
    except OSError as error:
        raise InstallError(str(error)) from None
    if had_package or mime_package_path(prefix, app.identity.app_id).is_file() or app.features.handles_arguments:
        update_databases(prefix, report)
    return Installed(app.identity.name, prefix, executable, started)


def remove_native_files(identity, prefix):
    """What an install put in place for the app beyond its menu entry: its shortcuts' icons, the
    MIME package for its file types and its autostart entry. Gives the paths removed."""
    removed = sorted((prefix / "share" / "icons" / "hicolor").glob(f"*/apps/{identity.app_id}.shortcut-*.png"))
    package = mime_package_path(prefix, identity.app_id)
    removed += [path for path in (package, autostart_path(identity.app_id)) if path.is_file() or path.is_symlink()]
    for path in removed:
        path.unlink()
    # The menu entry is gone too: the caches must forget the types it opened.
    update_databases(prefix)
    return removed


def _listed(items):
    return ", ".join(items) if items else "none"


def feature_changes(before, after):
    """What differs between an app's features as made and as its manifest gives them now, one
    phrase per kind."""
    kinds = [
        ("shortcuts", lambda f: [f"{s.name} ({s.url})" for s in f.shortcuts]),
        ("links it opens", lambda f: [f"{h.protocol}: ({h.url})" for h in f.protocol_handlers]),
        ("files it opens", lambda f: [f"{mime} {' '.join(extensions)} ({h.action})".replace("  ", " ")
                                      for h in f.file_handlers for mime, extensions in h.accept.items()]),
    ]
    changes = []
    for kind, listing in kinds:
        old, new = listing(before), listing(after)
        if old != new:
            changes.append(f"{kind}: {_listed(new)} (were: {_listed(old)})")
    return changes


def refresh_from_site(installation, executable, remembered, work, report=ignore):
    """Reads the site of a made app (installed at executable) again and makes the app anew with
    what its manifest gives now: the name when the user gave none, the icon when the user gave
    none, and the shortcuts and handlers always; the app keeps its identity, window and data.
    remembered is the note of the app (made_apps). Gives what changed, one phrase each."""
    record = work / "record"
    record.mkdir(parents=True)
    run_tool([installation.tool("trellin-record"), "extract", executable, record])
    document = json.loads((record / "app.json").read_text(encoding="utf-8"))
    url = document["windows"][0]["url"]
    app_id = (record / "app-id").read_text(encoding="utf-8")
    prefix = executable.parent.parent
    site = read_site(url, report)
    if not site.icons:  # the page itself could not be read: what the app has stands
        return None
    name = remembered.get("name") or app_id
    if remembered.get("name_from_site"):
        try:
            name = site_name(site, url)
        except MakeAppError:
            pass
    product = remembered.get("product") or json.loads((record / "shell.json").read_text(encoding="utf-8"))["name"]
    identity = Identity(name, product, app_id)
    changes = [] if name == remembered.get("name") else [f"name: \"{name}\" (was: \"{remembered.get('name')}\")"]

    icons = work / "icons"
    if remembered.get("icon_from_site"):
        icons = make_icon(installation, work, None, site, report).sizes
        if (icons / "icon-128.rgba").read_bytes() != (record / "icon-128.rgba").read_bytes():
            changes.append("a new icon")
    else:
        icons.mkdir()
        for part in record.iterdir():
            if part.name.endswith((".rgba", ".png")):
                shutil.copy(part, icons / part.name)
        for size in installation.icon_sizes:
            shutil.copy(prefix / "share" / "icons" / "hicolor" / f"{size}x{size}" / "apps" / f"{app_id}.png",
                        icons / f"{size}.png")

    before = features_from_document(document)
    features = site_features(site, url, report)
    changes += feature_changes(before, features)
    for key in ("shortcuts", "protocol_handlers", "file_handlers"):
        document.pop(key, None)
    document.update(features.to_document())
    (work / "app.json").write_text(json.dumps(document, indent=4, ensure_ascii=False) + "\n", encoding="utf-8")
    shortcut_icons = fetch_shortcut_icons(installation, features, work, report)
    app = AppFiles(identity, url, work / "app.json", record / "shell.json", icons, features, shortcut_icons)
    had_package = mime_package_path(prefix, app_id).is_file()
    install_tree(installation, app, prefix, prefix)
    try:
        if autostart_path(app_id).is_file():
            set_autostart(app, prefix, True)
        details = {key: value for key, value in remembered.items() if key not in ("name", "executable", "product")}
        remember_app(identity, executable, **{**details, "url": url})
    except OSError as error:
        raise InstallError(str(error)) from None
    if had_package or mime_package_path(prefix, app_id).is_file() or features.handles_arguments:
        update_databases(prefix, report)
    return changes
