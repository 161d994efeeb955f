"""What the site says about itself: its page title, its Web App Manifest (name and icons) and
the icons its page links to.

Everything fetched is outside input: only http and https are followed (a page could otherwise
point at file:// and have a local file embedded), every body is bounded, and an icon is used only
after the app's own icon tool has decoded it within its limits. A part that cannot be had is
reported through report(text) and left out: reading a site never fails as a whole."""

import html.parser
import json
import urllib.error
import urllib.parse
import urllib.request
from dataclasses import dataclass, field

from . import ignore
from .errors import BadInput, SiteUnreachable
from .inputs import MAX_NAME, check_name

FETCH_LIMITS = {"page": 2 * 1024 * 1024, "manifest": 1024 * 1024, "icon": 4 * 1024 * 1024}
FETCH_TIMEOUT = 20
MIN_MANIFEST_ICON = 192


class _HttpOnlyRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, request, fp, code, message, headers, new_url):
        if urllib.parse.urlsplit(new_url).scheme.lower() not in ("http", "https"):
            raise SiteUnreachable(f"it redirects to {new_url}, which is not http or https")
        return super().redirect_request(request, fp, code, message, headers, new_url)


_OPENER = urllib.request.build_opener(_HttpOnlyRedirects())


def _address(base, href):
    """href resolved against base; None for one that is no address at all ("//[x")."""
    try:
        return urllib.parse.urljoin(base, href)
    except ValueError:
        return None


def fetch(url, what):
    """The body of url (http or https only), at most FETCH_LIMITS[what] bytes."""
    try:
        scheme = urllib.parse.urlsplit(url).scheme.lower()
    except ValueError as error:
        raise SiteUnreachable(f"{url} is not a valid address: {error}") from None
    if scheme not in ("http", "https"):
        raise SiteUnreachable(f"{url} is not an http or https address")
    limit = FETCH_LIMITS[what]
    request = urllib.request.Request(url, headers={"User-Agent": "make-app (Trellin)"})
    try:
        with _OPENER.open(request, timeout=FETCH_TIMEOUT) as response:
            body = response.read(limit + 1)
    except urllib.error.HTTPError as error:
        raise SiteUnreachable(f"{url} answered {error.code} {error.reason}") from None
    except (urllib.error.URLError, OSError, ValueError) as error:
        reason = getattr(error, "reason", error)
        raise SiteUnreachable(f"{url} cannot be fetched: {reason}") from None
    if len(body) > limit:
        raise SiteUnreachable(f"{url} is larger than {limit // 1024} KiB")
    return body


class _PageLinks(html.parser.HTMLParser):
    """The page's title and its <link> elements: manifest, apple-touch-icon and icon."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.in_title = False
        self.links = []  # (rel words, href, sizes)

    def handle_starttag(self, tag, attrs):
        attrs = {key.lower(): value or "" for key, value in attrs}
        if tag == "link" and attrs.get("href"):
            self.links.append((attrs.get("rel", "").lower().split(), attrs["href"].strip(), attrs.get("sizes", "")))
        elif tag == "title" and not self.title:
            self.in_title = True

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data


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


def read_site(url, report=ignore):
    """What the page at url and its manifest say: a name and icon addresses, best first."""
    site = Site()
    try:
        page = fetch(url, "page")
    except SiteUnreachable as error:
        report(f"the page cannot be read, so the name and icon come from elsewhere: {error}")
        return site
    links = _PageLinks()
    try:
        links.feed(page.decode("utf-8", errors="replace"))
    except AssertionError:  # how html.parser gives up on some broken markup: what it read so far stands
        pass
    site.title = " ".join(links.title.split()) or None

    def first_link(rel):
        found = [(_largest_side(sizes), -index, address) for index, (rels, href, sizes) in enumerate(links.links)
                 if rel in rels and (address := _address(url, href))]
        return max(found)[2] if found else None

    manifest_url = first_link("manifest")
    if manifest_url:
        try:
            manifest = json.loads(fetch(manifest_url, "manifest"))
            if not isinstance(manifest, dict):
                raise ValueError("it is not a JSON object")
            for key in ("name", "short_name"):
                if isinstance(manifest.get(key), str) and manifest[key].strip():
                    site.name = manifest[key].strip()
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
            body = fetch(address, "icon")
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
