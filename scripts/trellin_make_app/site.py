"""What the site says about itself: its page title, its Web App Manifest (name and icons) and
the icons its page links to.

Everything fetched is outside input: only http and https are followed (a page could otherwise
point at file:// and have a local file embedded), every body is bounded in size and in time (one
address, and the whole reading), the page is read by a scanner that is linear in its length, and
an icon is used only after the app's own icon tool has decoded it within its limits. Names and
titles are made safe text as they are read. A part that cannot be had is reported through
report(text) and left out: reading a site never fails as a whole."""

import html
import http.client
import json
import re
import socket
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
from dataclasses import dataclass, field

from . import ignore
from .errors import BadInput, SiteTooSlow, SiteUnreachable
from .inputs import MAX_NAME, check_name
from .text import safe_text

FETCH_LIMITS = {"page": 2 * 1024 * 1024, "manifest": 1024 * 1024, "icon": 4 * 1024 * 1024}
# Seconds for one address, from the connection to its last byte: a limit per read alone lets a
# server that sends a byte a second hold the tool for ever.
FETCH_TIMEOUT = 20
# Seconds for everything one reading of a site fetches: page, manifest and every icon tried.
RUN_TIMEOUT = 60
MIN_MANIFEST_ICON = 192


class _HttpOnlyRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, request, fp, code, message, headers, new_url):
        if urllib.parse.urlsplit(new_url).scheme.lower() not in ("http", "https"):
            raise SiteUnreachable(f"it redirects to {new_url}, which is not http or https")
        return super().redirect_request(request, fp, code, message, headers, new_url)


class Deadline:
    """The time one reading of a site may take in all."""

    def __init__(self, seconds=None):
        self.seconds = RUN_TIMEOUT if seconds is None else seconds
        self.end = time.monotonic() + self.seconds

    def left(self):
        return self.end - time.monotonic()


class _Watch:
    """Ends one fetch when its time is up, whatever it waits for: every socket it opens (a
    redirect opens more) is shut down at the deadline, which wakes a blocked read at once."""

    def __init__(self, seconds):
        self.expired = False
        self._sockets = []
        self._lock = threading.Lock()
        self._timer = threading.Timer(seconds, self._expire)
        self._timer.daemon = True

    def __enter__(self):
        self._timer.start()
        return self

    def __exit__(self, *_):
        self._timer.cancel()

    def add(self, sock):
        with self._lock:
            self._sockets.append(sock)
            if self.expired:
                self._shut(sock)

    def _expire(self):
        with self._lock:
            self.expired = True
            for sock in self._sockets:
                self._shut(sock)

    @staticmethod
    def _shut(sock):
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def _watched(connection_class):
    class Watched(connection_class):
        def __init__(self, *args, watch, **kwargs):
            super().__init__(*args, **kwargs)

            def create_connection(address, timeout, source_address=None):
                sock = socket.create_connection(address, timeout, source_address)
                watch.add(sock)
                return sock
            self._create_connection = create_connection
    return Watched


_WatchedHTTPConnection = _watched(http.client.HTTPConnection)
_WatchedHTTPSConnection = _watched(http.client.HTTPSConnection)


class _WatchedHTTPHandler(urllib.request.HTTPHandler):
    def __init__(self, watch):
        super().__init__()
        self.watch = watch

    def http_open(self, request):
        return self.do_open(_WatchedHTTPConnection, request, watch=self.watch)


class _WatchedHTTPSHandler(urllib.request.HTTPSHandler):
    def __init__(self, watch):
        super().__init__()
        self.watch = watch

    def https_open(self, request):
        return self.do_open(_WatchedHTTPSConnection, request, context=self._context, watch=self.watch)


def _address(base, href):
    """href resolved against base; None for one that is no address at all ("//[x")."""
    try:
        return urllib.parse.urljoin(base, href)
    except ValueError:
        return None


def fetch(url, what, deadline=None):
    """The body of url (http or https only), at most FETCH_LIMITS[what] bytes, within
    FETCH_TIMEOUT seconds and what is left of the deadline of the whole reading."""
    try:
        scheme = urllib.parse.urlsplit(url).scheme.lower()
    except ValueError as error:
        raise SiteUnreachable(f"{url} is not a valid address: {error}") from None
    if scheme not in ("http", "https"):
        raise SiteUnreachable(f"{url} is not an http or https address")
    seconds = FETCH_TIMEOUT
    if deadline is not None and deadline.left() < seconds:
        seconds = deadline.left()
        if seconds <= 0:
            raise SiteTooSlow(f"{url} is not fetched: reading the site has taken its {deadline.seconds:g} s")

    def too_slow():
        if deadline is not None and seconds < FETCH_TIMEOUT:
            return SiteTooSlow(f"{url} is too slow: reading the site took longer than {deadline.seconds:g} s in "
                               f"all")
        return SiteTooSlow(f"{url} is too slow: it did not send its {what} within {FETCH_TIMEOUT:g} s")

    limit = FETCH_LIMITS[what]
    request = urllib.request.Request(url, headers={"User-Agent": "make-app (Trellin)"})
    with _Watch(seconds) as watch:
        opener = urllib.request.build_opener(_HttpOnlyRedirects(), _WatchedHTTPHandler(watch),
                                             _WatchedHTTPSHandler(watch))
        try:
            with opener.open(request, timeout=seconds) as response:
                body = response.read(limit + 1)
        except urllib.error.HTTPError as error:
            if watch.expired:
                raise too_slow() from None
            raise SiteUnreachable(f"{url} answered {error.code} {error.reason}") from None
        except (urllib.error.URLError, http.client.HTTPException, OSError, ValueError) as error:
            if watch.expired:
                raise too_slow() from None
            reason = getattr(error, "reason", error)
            if isinstance(reason, TimeoutError | socket.timeout):
                raise too_slow() from None
            raise SiteUnreachable(f"{url} cannot be fetched: {reason}") from None
    # A body cut short by the deadline can look whole when the server gives no length.
    if watch.expired:
        raise too_slow()
    if len(body) > limit:
        raise SiteUnreachable(f"{url} is larger than {limit // 1024} KiB")
    return body


# The page is scanned by searches that each start past where the last one ended, with
# possessive patterns that never backtrack; where a closing mark is missing, nothing after it can
# complete, and the scan ends. Elements whose text is not markup (scripts, styles, the title) are
# skipped as browsers skip them.
_MARKUP = re.compile(r"<[A-Za-z!/?]")
_START_TAG = re.compile(r"""<([A-Za-z][^\s/>]*+)((?:[^>"']++|"[^"]*+"|'[^']*+')*+)>""")
_SPACE = re.compile(r"[\s/]*+")
_ATTRIBUTE_NAME = re.compile(r"[^\s/>=][^\s/>=]*+")
_EQUALS = re.compile(r"\s*+=\s*+")
_VALUE = re.compile(r""""([^"]*+)"|'([^']*+)'|([^\s>]*+)""")
_RAW_TEXT = {name: re.compile(f"</{name}", re.IGNORECASE) for name in (
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript")}


def _tag_attributes(text):
    """The attributes in the text of a start tag after its name, quotes balanced; the first of
    a name counts, as in browsers."""
    attributes = {}
    position = 0
    while (position := _SPACE.match(text, position).end()) < len(text):
        name = _ATTRIBUTE_NAME.match(text, position)
        if not name:  # a stray "=", which browsers skip
            position += 1
            continue
        key, position = name.group(0).lower(), name.end()
        equals = _EQUALS.match(text, position)
        value = ""
        if equals:
            match = _VALUE.match(text, equals.end())
            value, position = html.unescape(next(group for group in match.groups() if group is not None)), match.end()
        attributes.setdefault(key, value)
    return attributes


def page_links(text):
    """The page's first title and its <link> elements with an href: (title, [(rel words, href,
    sizes)]), in time linear in the page's length."""
    title, links = None, []
    position = 0
    while mark := _MARKUP.search(text, position):
        start = mark.start()
        if text[start + 1] in "!/?":
            closing = "-->" if text.startswith("<!--", start) else ">"
            end = text.find(closing, start + 2)
            if end < 0:
                break
            position = end + len(closing)
            continue
        tag = _START_TAG.match(text, start)
        if not tag:
            break
        position = tag.end()
        name = tag.group(1).lower()
        if name == "link":
            attributes = _tag_attributes(tag.group(2))
            if attributes.get("href"):
                links.append((attributes.get("rel", "").lower().split(), attributes["href"].strip(),
                              attributes.get("sizes", "")))
        elif name in _RAW_TEXT:
            close = _RAW_TEXT[name].search(text, position)
            end = close.start() if close else len(text)
            if name == "title" and title is None:
                title = html.unescape(text[position:end])
            position = end
    return title, links


def _largest_side(sizes):
    """The largest square side in a sizes attribute ("32x32 180x180"), 0 when none is square."""
    best = 0
    for size in sizes.lower().split():
        width, _, height = size.partition("x")
        if width.isdigit() and width == height:
            best = max(best, int(width))
    return best


def manifest_icon(manifest, manifest_url):
    """The address of the largest square icon of at least MIN_MANIFEST_ICON pixels; icons meant
    for any purpose come before those meant only for masking."""
    candidates = []
    icons = manifest.get("icons")
    for icon in icons if isinstance(icons, list) else []:
        if not isinstance(icon, dict) or not isinstance(icon.get("src"), str):
            continue
        side = _largest_side(icon.get("sizes") if isinstance(icon.get("sizes"), str) else "")
        if side < MIN_MANIFEST_ICON:
            continue
        purpose = icon.get("purpose") if isinstance(icon.get("purpose"), str) else "any"
        address = _address(manifest_url, icon["src"])
        if address:
            candidates.append(("any" in purpose.split(), side, address))
    return max(candidates)[2] if candidates else None


@dataclass
class Site:
    name: str | None = None  # from the manifest
    title: str | None = None
    icons: list = field(default_factory=list)  # (where it came from, address), best first
    manifest: dict | None = None  # the manifest as read, for what it brings besides name and icons
    manifest_url: str | None = None
    # What is left of the time for the whole reading: the icons are fetched within it too.
    deadline: Deadline = field(default_factory=Deadline, compare=False, repr=False)


def read_site(url, report=ignore):
    """What the page at url and its manifest say: a name and icon addresses, best first."""
    site = Site()
    try:
        page = fetch(url, "page", site.deadline)
    except SiteUnreachable as error:
        report(f"the page cannot be read, so the name and icon come from elsewhere: {error}")
        return site
    title, found_links = page_links(page.decode("utf-8", errors="replace"))
    # Line breaks and other white space become single spaces first, as browsers show a title.
    site.title = safe_text(" ".join((title or "").split())) or None

    def first_link(rel):
        found = [(_largest_side(sizes), -index, address) for index, (rels, href, sizes) in enumerate(found_links)
                 if rel in rels and (address := _address(url, href))]
        return max(found)[2] if found else None

    manifest_url = first_link("manifest")
    if manifest_url:
        try:
            manifest = json.loads(fetch(manifest_url, "manifest", site.deadline))
            if not isinstance(manifest, dict):
                raise ValueError("it is not a JSON object")
            site.manifest, site.manifest_url = manifest, manifest_url
            for key in ("name", "short_name"):
                if isinstance(manifest.get(key), str) and manifest[key].strip():
                    site.name = safe_text(" ".join(manifest[key].split()))
                    break
            icon = manifest_icon(manifest, manifest_url)
            if icon:
                site.icons.append(("the manifest's icon", icon))
        except SiteUnreachable as error:
            report(f"the manifest is not used: {error}")
        except ValueError as error:
            report(f"the manifest {manifest_url} is not used: it is not valid JSON ({error})")
    apple = first_link("apple-touch-icon") or first_link("apple-touch-icon-precomposed")
    if apple:
        site.icons.append(("the apple-touch-icon", apple))
    site.icons.append(("the favicon", first_link("icon") or urllib.parse.urljoin(url, "/favicon.ico")))
    return site


def site_name(site, url):
    """The app's name from what the site says: the manifest's name, else the page's title, else
    the host; a name that is not one line of at most MAX_NAME characters is passed over."""
    for candidate in (site.name, site.title, urllib.parse.urlsplit(url).hostname):
        try:
            return check_name(" ".join((candidate or "").split())[:MAX_NAME])
        except BadInput:
            continue
    raise BadInput("the site names no usable name; give NAME")


def fetch_icon(site, directory, check, report=ignore):
    """The first of the site's icons that downloads and passes check(path) -> problem or None,
    as a file in directory; the others are reported and skipped. None when no icon passes."""
    directory.mkdir(parents=True, exist_ok=True)
    for number, (source, address) in enumerate(site.icons):
        try:
            body = fetch(address, "icon", site.deadline)
        except SiteUnreachable as error:
            report(f"{source} is not used: {error}")
            continue
        path = directory / f"icon-{number}"
        path.write_bytes(body)
        problem = check(path)
        if problem:
            report(f"{source} {address} is not used: {problem}")
            path.unlink()
            continue
        report(f"the icon is {source}, {address}")
        return path
    return None
