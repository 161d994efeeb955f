"""An app's names from its display name: the product name (its data directory), the application
identifier (its window state, menu entry and running instance) and the executable and package
name. The build's own rules (cmake/Install.cmake) make the same names from the same product."""

import hashlib
import re
import unicodedata
import urllib.parse
from dataclasses import dataclass

from .errors import BadInput

PRODUCT_PREFIX = "Trellin"
APP_ID_PREFIX = "org.trellin.app."

PLAIN_WORD = re.compile(r"[A-Z][a-z0-9]*")
MAX_WORDS = 48


def executable_name(product):
    """What the build names the executable and the package: "TrellinMyNotes" gives "trellin-my-notes"."""
    return re.sub(r"([a-z0-9])([A-Z])", r"\1-\2", product).lower()


@dataclass(frozen=True)
class Identity:
    name: str  # as the application menu shows it
    product: str
    app_id: str

    @property
    def executable(self):
        return executable_name(self.product)

    def summary(self):
        return f"\"{self.name}\" is {self.app_id}; its data lives in ~/.config/{self.product}"


def _camel_words(text):
    return "".join(word[0].upper() + word[1:] for word in re.findall(r"[A-Za-z0-9]+", text))


def derive_identity(name, url):
    """The identity from the display name alone: making an app again under the same name
    rebuilds that app and keeps its data, another name never meets it. The fixed prefixes keep
    it apart from the shipped app and from other programs' files.

    A plain name, capitalised Latin words and digits with single spaces ("My Notes"), reads back
    from its package name ("trellin-my-notes") and gives it alone. Any other name ("CRM", "my
    notes", "笔记") would lose something on the way (case, spacing, letters outside Latin), so a
    digest of the exact name is added: ".<12 hex digits>" in the product, "_<12 hex digits>" in
    the identifier, characters that a plain name never produces. A name without Latin letters or
    digits takes its words from the site's host."""
    words = _camel_words(name)
    plain = " ".join(PLAIN_WORD.findall(name)) == name and len(words) <= MAX_WORDS
    if not words:
        host = urllib.parse.urlsplit(url).hostname or ""
        words = _camel_words(host.removeprefix("www."))
    words = words[:MAX_WORDS]
    if not words:
        raise BadInput("cannot make a file name from the name or the URL; use Latin letters or digits in the name")
    id_element = words if words[0].isalpha() else "_" + words
    if plain:
        return Identity(name, PRODUCT_PREFIX + words, APP_ID_PREFIX + id_element)
    digest = hashlib.sha256(unicodedata.normalize("NFC", name).encode("utf-8")).hexdigest()[:12]
    return Identity(name, f"{PRODUCT_PREFIX}{words}.{digest}", f"{APP_ID_PREFIX}{id_element}_{digest}")


def url_host(url):
    """The host of the site's address as the build takes it for the shell settings: lower case,
    an IPv6 literal with its brackets."""
    match = re.match(r"^[A-Za-z][A-Za-z0-9+.-]*://([^/?#@]*@)?(\[[^]/?#]*\]|[^/?#:]*)", url)
    return match.group(2).lower() if match else ""
