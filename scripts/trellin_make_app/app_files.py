"""The files one app is made of: its application document and shell settings (which go into its
record), its desktop entry and metainfo from the installed templates, filled as the build's
configure step fills them; and writing them all into a prefix or a Debian package's tree."""

import json
import os
import re
import shutil
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

from . import ignore
from .errors import InstallError
from .identity import Identity, url_host
from .installation import run_tool
from .text import is_safe, safe_text
from .manifest_features import Features, known_mime_type, mime_package, system_data_dirs


def application_document(shipped_document, url, width, height, tray, shortcut, user_agent=None,
                         features=Features()):
    """The application document, in the shape and key order of the shipped one, with what the
    manifest brings (shortcuts, handlers) after it. The app sends the
    engine's own user agent (an empty one in the document) unless the user gives one: a site
    that checks the engine against a borrowed browser's name takes the app for a suspicious
    browser, or takes a code path the engine does not have."""
    shipped = json.loads(Path(shipped_document).read_text(encoding="utf-8"))
    window = dict(shipped["windows"][0])
    window.update(url=url, width=width, height=height, activation_shortcut=shortcut)
    system_tray = dict(shipped["system_tray"])
    system_tray["linux"] = tray
    document = {
        "windows": [window],
        "user_agent": {**shipped["user_agent"], "linux": user_agent or ""},
        "system_tray": system_tray,
        "inject": [],
        **features.to_document(),
    }
    return json.dumps(document, indent=4, ensure_ascii=False) + "\n"


def configure(template, values):
    """A template's @NAME@ placeholders filled as the build's configure step fills them: a name
    without a value becomes empty."""
    return re.sub(r"@([A-Za-z_0-9]+)@", lambda match: values.get(match.group(1), ""), template)


def json_text(text):
    """Text for inside a JSON string of a template, made safe first (a lone surrogate cannot be
    written as UTF-8)."""
    return json.dumps(safe_text(text), ensure_ascii=False)[1:-1]


def xml_text(text):
    """Text for XML 1.0 content or a quoted attribute, made safe first: XML has no way to write
    most control characters, a surrogate, U+FFFE or U+FFFF, not even as a reference."""
    return (safe_text(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def desktop_text(text):
    """A string or locale string value of a desktop entry: safe text on one line, escaped as a
    key-file string (a leading space would otherwise be dropped by readers)."""
    text = safe_text(text).replace("\\", "\\\\")
    return "\\s" + text[1:] if text.startswith(" ") else text


def desktop_exec(path):
    """The Exec value for an executable's absolute path: quoted where the desktop-entry command
    line treats a character specially, "%" doubled, and escaped as a key-file string. A path that
    is not safe text (a line break would start a key of its own) cannot be named there."""
    text = str(path)
    if not is_safe(text):
        raise InstallError(f"{safe_text(text)} cannot be named in a desktop entry: it holds control characters "
                           f"or bytes that are not UTF-8 text")
    if not re.fullmatch(r"[A-Za-z0-9/._+,:@=%-]+", text):
        for special in ("\\", '"', "`", "$"):
            text = text.replace(special, "\\" + special)
        text = f'"{text}"'
    return text.replace("%", "%%").replace("\\", "\\\\")


def write_atomically(path, data):
    """Readers of path see the old file or the whole new one, never a part."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.NamedTemporaryFile("wb", dir=path.parent, prefix=f".{path.name}.", delete=False) as file:
        file.write(data.encode("utf-8") if isinstance(data, str) else data)
    os.chmod(file.name, 0o644)
    os.replace(file.name, path)


@dataclass(frozen=True)
class AppFiles:
    """Everything one app is made of, in files of a work directory."""

    identity: Identity
    url: str
    document: Path
    shell_document: Path
    icons: Path  # <size>.png
    features: Features = Features()
    shortcut_icons: dict = field(default_factory=dict)  # shortcut's number (from 1) -> its icon, a PNG

    @property
    def host(self):
        return url_host(self.url)

    @property
    def executable(self):
        return self.identity.executable

    def record_options(self):
        return ["--document", self.document, "--shell-document", self.shell_document,
                "--app-id", self.identity.app_id, "--icons", self.icons]


def write_documents(installation, request, identity, icons, work, features=Features(), shortcut_icons=None):
    """The app's application document and shell settings in work, for its record."""
    app = AppFiles(identity, request.url, work / "app.json", work / "shell.json", icons, features,
                   dict(shortcut_icons or {}))
    try:
        app.document.write_text(application_document(installation.share / "app.json", request.url, request.width,
                                                     request.height, request.tray, request.shortcut,
                                                     request.user_agent, features),
                                encoding="utf-8")
        shell_settings = configure(installation.template("shell.json"), {
            "TRELLIN_PRODUCT_NAME": json_text(identity.product), "TRELLIN_REMOTE_HOST": json_text(app.host)})
        if request.sign_in_hosts:
            settings = json.loads(shell_settings)
            settings.setdefault("pages", {})["sign_in_hosts"] = list(request.sign_in_hosts)
            shell_settings = json.dumps(settings, indent=4, ensure_ascii=False) + "\n"
        app.shell_document.write_text(shell_settings, encoding="utf-8")
    except OSError as error:
        raise InstallError(str(error)) from None
    return app


SHORTCUT_ICON_SIZE = 256


def shortcut_icon_path(root, app_id, number):
    """Where a shortcut's icon lives under root: beside the app's own icon, under a name of its own."""
    return root / "share" / "icons" / "hicolor" / f"{SHORTCUT_ICON_SIZE}x{SHORTCUT_ICON_SIZE}" / "apps" / \
        f"{app_id}.shortcut-{number}.png"


def desktop_entry(installation, app, runs_from):
    """The app's desktop entry: the installed template, filled, and then what the manifest
    brings: the command line's %U when the app opens links or files, their MIME types, and a
    desktop action for each shortcut, which opens its page in the running app."""
    command = desktop_exec(Path(runs_from) / "bin" / app.executable)
    entry = configure(installation.template("app.desktop.in"), {
        "TRELLIN_DESKTOP_NAME": desktop_text(app.identity.name),
        "TRELLIN_DESKTOP_COMMENT": f"Opens {app.host} in a window of its own",
        "TRELLIN_DESKTOP_EXEC": command,
        "TRELLIN_APP_ID": app.identity.app_id,
    })
    features = app.features
    if not features:
        return entry
    lines = entry.splitlines()
    main_group = lines.index("[Desktop Entry]")
    end = next((i for i in range(main_group + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    exec_line = next(i for i in range(main_group, end) if lines[i].startswith("Exec="))
    if features.handles_arguments:
        lines[exec_line] += " %U"
        lines.insert(exec_line + 1, "MimeType=" + "".join(f"{mime};" for mime in features.mime_types()))
        end += 1
    ids = [f"shortcut-{number}" for number in range(1, len(features.shortcuts) + 1)]
    actions = next((i for i in range(main_group, end) if lines[i].startswith("Actions=")), None)
    if ids and actions is None:
        lines.insert(end, "Actions=")
        actions = end
    if ids:
        lines[actions] += "".join(f"{action};" for action in ids)
    for number, (action, shortcut) in enumerate(zip(ids, features.shortcuts), 1):
        lines += ["", f"[Desktop Action {action}]", "Name=" + desktop_text(shortcut.name),
                  f"Exec={command} --open-page {desktop_exec(shortcut.url)}"]
        if number in app.shortcut_icons:
            lines.append(f"Icon={shortcut_icon_path(Path(runs_from), app.identity.app_id, number)}")
    return "\n".join(lines) + "\n"


def mime_package_path(root, app_id):
    return root / "share" / "mime" / "packages" / f"{app_id}.xml"


def types_to_teach(app, package, dirs=None):
    """The file types the app opens that the MIME database does not know without the app's own
    package (MIME type -> extensions)."""
    return {mime: extensions for mime, extensions in app.features.file_types().items()
            if not known_mime_type(mime, dirs, own_package=package)}


def autostart_entry(app, runs_from):
    """An XDG autostart entry that starts the app at login, hidden to its tray where it has one."""
    return (f"[Desktop Entry]\nType=Application\nName={desktop_text(app.identity.name)}\n"
            f"Comment=Starts {app.host} at login\n"
            f"Exec={desktop_exec(Path(runs_from) / 'bin' / app.executable)} --hidden\n"
            f"Icon={app.identity.app_id}\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")


def metainfo(installation, app):
    return configure(installation.template("app.metainfo.xml.in"), {
        "TRELLIN_APP_ID": app.identity.app_id,
        "TRELLIN_XML_NAME": xml_text(app.identity.name),
        "TRELLIN_XML_SUMMARY": xml_text(f"Opens {app.host} in a window of its own"),
        "TRELLIN_XML_HOST": xml_text(app.host),
        "TRELLIN_XML_URL": xml_text(app.url),
        "TRELLIN_EXECUTABLE_NAME": app.executable,
        "PROJECT_VERSION": installation.version,
    })


def install_tree(installation, app, root, runs_from):
    """The app's files under root (a prefix, or a package's tree whose files will live in
    runs_from): the executable is a copy of the installed one with the app's record written in
    by trellin-record. The desktop entry comes last, so that a menu entry never names a missing
    file for long. Gives the executable's path under root."""
    app_id = app.identity.app_id
    executable = root / "bin" / app.executable
    try:
        write_atomically(root / "share" / "metainfo" / f"{app_id}.metainfo.xml", metainfo(installation, app))
        for size in installation.icon_sizes:
            write_atomically(root / "share" / "icons" / "hicolor" / f"{size}x{size}" / "apps" / f"{app_id}.png",
                             (app.icons / f"{size}.png").read_bytes())
        for number, icon in app.shortcut_icons.items():
            write_atomically(shortcut_icon_path(root, app_id, number), Path(icon).read_bytes())
        for old in shortcut_icon_path(root, app_id, 1).parent.glob(f"{app_id}.shortcut-*.png"):
            if old.name not in {shortcut_icon_path(root, app_id, n).name for n in app.shortcut_icons}:
                old.unlink()
        package = mime_package_path(root, app_id)
        # A package's tree is for other systems and users: only what every system knows is left out.
        known_in = None if root == Path(runs_from) else system_data_dirs()
        taught = mime_package(types_to_teach(app, package, known_in), app.identity.name)
        if taught:
            write_atomically(package, taught)
        elif package.is_file():
            package.unlink()
        executable.parent.mkdir(parents=True, exist_ok=True)
        run_tool([installation.tool("trellin-record"), "write", installation.executable, executable,
                  *app.record_options()])
        write_atomically(root / "share" / "applications" / f"{app_id}.desktop",
                         desktop_entry(installation, app, runs_from))
    except OSError as error:
        raise InstallError(str(error)) from None
    return executable


def package_depends(installation, report=ignore):
    """The installed Trellin package's dependencies, which a copy of its executable shares."""
    if shutil.which("dpkg-query"):
        owner = subprocess.run(["dpkg-query", "-S", str(installation.executable)], capture_output=True, text=True)
        if owner.returncode == 0:
            package = owner.stdout.split(":", 1)[0]
            depends = subprocess.run(["dpkg-query", "-W", "-f=${Depends}", package], capture_output=True, text=True)
            if depends.returncode == 0 and depends.stdout.strip():
                return depends.stdout.strip()
    report("Trellin is not installed from a package here: the package names only the dependencies it always has")
    return installation.settings["depends"]


def build_deb(installation, app, work, output, report=ignore):
    """A Debian package of the app in output, built in work; gives the package's path."""
    tree = work / "deb"
    install_tree(installation, app, tree / "usr", "/usr")
    try:
        architecture = run_tool(["dpkg", "--print-architecture"]).strip()
        version = installation.version
        control = (f"Package: {app.executable}\nVersion: {version}\nArchitecture: {architecture}\n"
                   f"Maintainer: Trellin developers <trellin@localhost>\nSection: web\nPriority: optional\n"
                   f"Depends: {package_depends(installation, report)}\nRecommends: libayatana-appindicator3-1\n"
                   f"Description: {app.identity.name}: {app.host} as a desktop application\n"
                   f" Opens {app.host} in a window of its own that remembers its size and place,\n"
                   f" with a tray icon, page shortcuts and zoom, and downloads saved straight to\n"
                   f" the download folder.\n")
        (tree / "DEBIAN").mkdir(parents=True)
        (tree / "DEBIAN" / "control").write_text(control, encoding="utf-8")
        for directory in [tree, *(path for path in tree.rglob("*") if path.is_dir())]:
            directory.chmod(0o755)
        output.mkdir(parents=True, exist_ok=True)
        package = output / f"{app.executable}_{version}_{architecture}.deb"
        run_tool(["dpkg-deb", "--root-owner-group", "--build", tree, package])
    except OSError as error:
        raise InstallError(str(error)) from None
    return package
