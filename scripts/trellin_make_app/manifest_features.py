"""What a site's Web App Manifest brings besides its name and icons: shortcuts (the menu entry's
actions), protocol handlers (links of a scheme the app opens) and file handlers (files of a type
the app opens), checked as a browser checks them before it installs a web app.

The manifest is outside input. Every address is resolved against the manifest's own address and
kept only when it is of the app's origin (scheme, host and port of its start address), so that an
action or a link never opens another site inside the app; a scheme outside the browsers' safelist
or a template without exactly one "%s" is refused. What is left out is reported with the reason;
what is kept reaches the desktop entry, the application document and the MIME database in the
forms those take."""

import os
import re
import urllib.parse
from dataclasses import dataclass
from pathlib import Path

from . import ignore

MAX_SHORTCUTS = 10
MAX_SHORTCUT_NAME = 80
MAX_FILE_TYPES = 32
# The schemes that browsers let a site handle without the "web+" prefix.
SAFELISTED_SCHEMES = frozenset((
    "bitcoin", "ftp", "ftps", "geo", "im", "irc", "ircs", "magnet", "mailto", "matrix", "mms", "news", "nntp",
    "openpgp4fpr", "sftp", "sip", "sms", "smsto", "ssh", "tel", "urn", "webcal", "wtai", "xmpp"))
WEB_SCHEME = re.compile(r"web\+[a-z]+")
# A MIME type as shared-mime-info and a desktop entry take it: no parameters, no wildcards, none
# of the rarer characters that the type grammar allows and that a file or command line reads.
MIME_TYPE = re.compile(r"[a-z0-9][a-z0-9_.+-]{0,63}/[a-z0-9][a-z0-9_.+-]{0,126}")
EXTENSION = re.compile(r"\.[A-Za-z0-9][A-Za-z0-9_+-]{0,31}(?:\.[A-Za-z0-9][A-Za-z0-9_+-]{0,31}){0,3}")
# What an address may hold unescaped: printable ASCII but what a URL serializer escapes itself;
# non-ASCII, spaces and quotes are percent-encoded.
_SAFE_IN_URL = "".join(chr(c) for c in range(0x21, 0x7f) if chr(c) not in '"<>\\^`{|}')


@dataclass(frozen=True)
class Shortcut:
    name: str
    url: str
    icon: str | None = None  # the address of its icon in the manifest, when it gives one


@dataclass(frozen=True)
class ProtocolHandler:
    protocol: str
    url: str  # holds "%s" once, where the escaped link goes


@dataclass(frozen=True)
class FileHandler:
    action: str
    accept: dict  # MIME type -> tuple of extensions (".md")


@dataclass(frozen=True)
class Features:
    shortcuts: tuple = ()
    protocol_handlers: tuple = ()
    file_handlers: tuple = ()

    def __bool__(self):
        return bool(self.shortcuts or self.protocol_handlers or self.file_handlers)

    @property
    def handles_arguments(self):
        """Whether the app takes links or files on its command line (the desktop's %U)."""
        return bool(self.protocol_handlers or self.file_handlers)

    def mime_types(self):
        """The desktop entry's MimeType values, each once, in the manifest's order."""
        types = [f"x-scheme-handler/{handler.protocol}" for handler in self.protocol_handlers]
        types += [mime for handler in self.file_handlers for mime in handler.accept]
        return list(dict.fromkeys(types))

    def file_types(self):
        """MIME type -> extensions, over all file handlers."""
        types = {}
        for handler in self.file_handlers:
            for mime, extensions in handler.accept.items():
                types[mime] = tuple(dict.fromkeys(types.get(mime, ()) + extensions))
        return types

    def to_document(self):
        """The application document's fields (absent when empty)."""
        document = {}
        if self.shortcuts:
            document["shortcuts"] = [{"name": s.name, "url": s.url} for s in self.shortcuts]
        if self.protocol_handlers:
            document["protocol_handlers"] = [{"protocol": h.protocol, "url": h.url} for h in self.protocol_handlers]
        if self.file_handlers:
            document["file_handlers"] = [{"action": h.action, "accept": {mime: list(extensions) for mime, extensions
                                                                         in h.accept.items()}}
                                         for h in self.file_handlers]
        return document

    def describe(self):
        """What the app gets, one line each, for the make-app window and the notes."""
        lines = []
        if self.shortcuts:
            lines.append("Shortcuts in the menu entry: " + ", ".join(s.name for s in self.shortcuts))
        if self.protocol_handlers:
            lines.append("Opens links: " + ", ".join(f"{h.protocol}:" for h in self.protocol_handlers))
        if self.file_handlers:
            lines.append("Opens files: " + ", ".join(
                " ".join(extensions) if extensions else mime for mime, extensions in self.file_types().items()))
        return lines


def features_from_document(document):
    """The features an application document carries (as to_document writes them), for comparing
    an app as it was made with what its manifest brings now."""
    def items(key):
        value = document.get(key)
        return value if isinstance(value, list) else []
    try:
        return Features(
            tuple(Shortcut(s["name"], s["url"]) for s in items("shortcuts")),
            tuple(ProtocolHandler(h["protocol"], h["url"]) for h in items("protocol_handlers")),
            tuple(FileHandler(h["action"], {mime: tuple(ext) for mime, ext in h["accept"].items()})
                  for h in items("file_handlers")))
    except (KeyError, TypeError, AttributeError):
        return Features()


def origin_of(url):
    parts = urllib.parse.urlsplit(url)
    scheme = parts.scheme.lower()
    port = parts.port or {"http": 80, "https": 443}.get(scheme)
    return scheme, (parts.hostname or "").lower(), port


def _same_origin_address(base, href, app_url, what, report):
    """href resolved against base, escaped to printable ASCII; None (reported) unless it is an
    http(s) address of the app's origin without user name or password."""
    if not isinstance(href, str) or not href.strip():
        report(f"{what} is not used: it has no address")
        return None
    try:
        address = urllib.parse.urljoin(base, href.strip())
        parts = urllib.parse.urlsplit(address)
        origin = origin_of(address)
    except ValueError:
        report(f"{what} is not used: \"{href}\" is not an address")
        return None
    address = urllib.parse.quote(address, safe=_SAFE_IN_URL)
    if parts.scheme.lower() not in ("http", "https"):
        report(f"{what} is not used: {address} is not an http or https address")
        return None
    if parts.username is not None or parts.password is not None or origin != origin_of(app_url):
        report(f"{what} is not used: {address} is not of the app's origin")
        return None
    return address


def shortcut_name(text):
    """A shortcut's name as a menu shows it: one line of printable text, at most MAX_SHORTCUT_NAME
    characters; None when nothing is left."""
    if not isinstance(text, str):
        return None
    name = " ".join("".join(c if c.isprintable() else " " for c in text).split())
    return name[:MAX_SHORTCUT_NAME].rstrip() or None


def _largest_square_icon(icons, base):
    """The address of the best icon of a manifest's icon list: "any" purpose first, then the
    largest square side ("any" size counts as large)."""
    best = None
    for icon in icons if isinstance(icons, list) else []:
        if not isinstance(icon, dict) or not isinstance(icon.get("src"), str):
            continue
        sizes = icon.get("sizes") if isinstance(icon.get("sizes"), str) else ""
        side = 0
        for size in sizes.lower().split():
            width, _, height = size.partition("x")
            side = max(side, 4096 if size == "any" else int(width) if width.isdigit() and width == height else 0)
        purpose = icon.get("purpose") if isinstance(icon.get("purpose"), str) else "any"
        try:
            address = urllib.parse.urljoin(base, icon["src"])
        except ValueError:
            continue
        if urllib.parse.urlsplit(address).scheme.lower() not in ("http", "https"):
            continue
        candidate = ("any" in purpose.split(), side, address)
        best = max(best, candidate) if best else candidate
    return best[2] if best else None


def _shortcuts(manifest, manifest_url, app_url, report):
    found = []
    entries = manifest.get("shortcuts")
    for number, entry in enumerate(entries if isinstance(entries, list) else [], 1):
        if not isinstance(entry, dict):
            report(f"shortcut {number} of the manifest is not used: it is not an object")
            continue
        name = shortcut_name(entry.get("name")) or shortcut_name(entry.get("short_name"))
        if name is None:
            report(f"shortcut {number} of the manifest is not used: it has no name")
            continue
        url = _same_origin_address(manifest_url, entry.get("url"), app_url, f"the shortcut \"{name}\"", report)
        if url is None:
            continue
        if len(found) == MAX_SHORTCUTS:
            report(f"the shortcut \"{name}\" is not used: a menu entry takes at most {MAX_SHORTCUTS} shortcuts")
            continue
        found.append(Shortcut(name, url, _largest_square_icon(entry.get("icons"), manifest_url)))
    return tuple(found)


def _protocol_handlers(manifest, manifest_url, app_url, report):
    found = {}
    entries = manifest.get("protocol_handlers")
    for entry in entries if isinstance(entries, list) else []:
        if not isinstance(entry, dict) or not isinstance(entry.get("protocol"), str):
            report("a protocol handler of the manifest is not used: it names no protocol")
            continue
        protocol = entry["protocol"].strip().lower()
        what = f"the protocol handler for \"{protocol}\""
        if protocol not in SAFELISTED_SCHEMES and not WEB_SCHEME.fullmatch(protocol):
            report(f"{what} is not used: only the safelisted schemes and web+ followed by letters may be handled")
            continue
        template = entry.get("url")
        if not isinstance(template, str) or template.count("%s") != 1:
            report(f"{what} is not used: its address must hold \"%s\" exactly once")
            continue
        url = _same_origin_address(manifest_url, template, app_url, what, report)
        if url is None:
            continue
        if url.count("%s") != 1:  # resolving moved it into the fragment, or escaped it
            report(f"{what} is not used: its address must hold \"%s\" exactly once")
            continue
        if protocol in found:
            report(f"{what} is not used again: the first one for that protocol counts")
            continue
        found[protocol] = ProtocolHandler(protocol, url)
    return tuple(found.values())


def _accepted_types(accept, what, report):
    """MIME type -> extensions of one file handler's accept, each checked."""
    types = {}
    for mime, extensions in accept.items() if isinstance(accept, dict) else []:
        mime = mime.strip().lower() if isinstance(mime, str) else ""
        if not MIME_TYPE.fullmatch(mime):
            report(f"{what} does not take \"{mime}\": it is not a plain MIME type (type/subtype, without "
                   f"wildcards or parameters)")
            continue
        extensions = [extensions] if isinstance(extensions, str) else extensions
        kept = []
        for extension in extensions if isinstance(extensions, list) else []:
            if isinstance(extension, str) and EXTENSION.fullmatch(extension.strip()):
                kept.append(extension.strip().lower())
            else:
                report(f"{what} does not take the extension {extension!r} of {mime}: it is not one like \".md\"")
        if len(types) == MAX_FILE_TYPES:
            report(f"{what} takes at most {MAX_FILE_TYPES} types: {mime} is left out")
            continue
        types[mime] = tuple(dict.fromkeys(kept))
    return types


def _file_handlers(manifest, manifest_url, app_url, report):
    found = []
    entries = manifest.get("file_handlers")
    for number, entry in enumerate(entries if isinstance(entries, list) else [], 1):
        what = f"file handler {number} of the manifest"
        if not isinstance(entry, dict):
            report(f"{what} is not used: it is not an object")
            continue
        action = _same_origin_address(manifest_url, entry.get("action"), app_url, what, report)
        if action is None:
            continue
        accept = _accepted_types(entry.get("accept"), what, report)
        if not accept:
            report(f"{what} is not used: it accepts no type that can be used")
            continue
        found.append(FileHandler(action, accept))
    return tuple(found)


def read_features(manifest, manifest_url, app_url, report=ignore):
    """The features of a manifest (a parsed JSON object) for the app whose start address is
    app_url; None or a manifest that is no object gives none."""
    if not isinstance(manifest, dict) or not manifest_url:
        return Features()
    return Features(_shortcuts(manifest, manifest_url, app_url, report),
                    _protocol_handlers(manifest, manifest_url, app_url, report),
                    _file_handlers(manifest, manifest_url, app_url, report))


# --- what the system knows of file types ----------------------------------------------------

def system_data_dirs():
    """XDG_DATA_DIRS: where the system's MIME database lives, which every user shares."""
    system = os.environ.get("XDG_DATA_DIRS", "") or "/usr/local/share:/usr/share"
    return [Path(part) for part in system.split(":") if os.path.isabs(part)]


def data_dirs():
    """The shared-mime-info search path: XDG_DATA_HOME, then XDG_DATA_DIRS."""
    home = os.environ.get("XDG_DATA_HOME", "")
    return [Path(home) if os.path.isabs(home) else Path.home() / ".local" / "share", *system_data_dirs()]


def known_mime_type(mime, dirs=None, own_package=None):
    """Whether the MIME database already knows the type (as a type or an alias of one), leaving
    out what own_package (this app's own package file) taught it."""
    for directory in data_dirs() if dirs is None else dirs:
        database = directory / "mime"
        if (database / f"{mime}.xml").is_file() and not _only_from(database, mime, own_package):
            return True
        try:
            aliases = (database / "aliases").read_text(encoding="utf-8", errors="replace")
        except OSError:
            continue
        if any(line.split(" ", 1)[0] == mime for line in aliases.splitlines()):
            return True
    return False


def _only_from(database, mime, own_package):
    """Whether the type's entry in this database exists only through own_package: the database
    has no other package file that names it."""
    if own_package is None or own_package.parent != database / "packages" or not own_package.is_file():
        return False
    marker = f'type="{_xml(mime)}"'
    if marker not in own_package.read_text(encoding="utf-8", errors="replace"):
        return False
    for package in (database / "packages").glob("*.xml"):
        if package != own_package and marker in package.read_text(encoding="utf-8", errors="replace"):
            return False
    return True


def _xml(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def mime_package(types, app_name):
    """A shared-mime-info package that teaches the database the given types (MIME type ->
    extensions), by their extensions; None when there is nothing to teach."""
    entries = []
    for mime, extensions in types.items():
        if not extensions:
            continue
        globs = "".join(f'    <glob pattern="*{_xml(extension)}"/>\n' for extension in extensions)
        entries.append(f'  <mime-type type="{_xml(mime)}">\n    <comment>{_xml(app_name)} file</comment>\n'
                       f"{globs}  </mime-type>\n")
    if not entries:
        return None
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">\n'
            + "".join(entries) + "</mime-info>\n")
