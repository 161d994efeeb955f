"""The checks of what the user gives, made before anything is fetched or written: each returns
the value in the form the app keeps, or raises BadInput with the reason."""

import ipaddress
import re
import urllib.parse
from dataclasses import dataclass
from pathlib import Path

from .errors import BadInput
from .text import is_safe, safe_text

MAX_SIZE = 16384
DEFAULT_WIDTH = 1400
DEFAULT_HEIGHT = 780
MAX_NAME = 80

DNS_LABEL = re.compile(r"[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?")


def check_host(host):
    """The host in the form the web view loads: a DNS name in ASCII (an international one
    converted) or an IP literal. Anything else is refused, so that no other text can reach the
    app's documents or a build as a host."""
    try:
        return str(ipaddress.ip_address(host))
    except ValueError:
        pass
    if not host.isascii():
        try:
            host = host.encode("idna").decode("ascii")
        except UnicodeError:
            raise BadInput(f"the host name \"{host}\" of the URL is not a valid domain name") from None
    host = host.lower()
    labels = host.split(".")
    if len(host) > 253 or not all(DNS_LABEL.fullmatch(label) for label in labels) or labels[-1].isdigit():
        raise BadInput(f"the host name \"{host}\" of the URL is not a valid domain name or IP address")
    return host


def check_url(text):
    """The site's address: http or https with a host that is a DNS name or an IP literal; an
    international host is stored as the ASCII form that the web view itself would load."""
    if not text or any(c.isspace() or ord(c) < 0x20 or ord(c) == 0x7F for c in text):
        raise BadInput(f"the URL \"{text}\" is empty or holds spaces or control characters")
    if "\\" in text:
        raise BadInput(f"the URL \"{text}\" holds a backslash; write the address with \"/\" only")
    if not is_safe(text):
        raise BadInput(f"the URL \"{text}\" holds characters that are not text (or bytes that are not UTF-8)")
    try:
        parts = urllib.parse.urlsplit(text)  # which refuses an IPv6 host with its bracket left open
    except ValueError as error:
        raise BadInput(f"the URL \"{text}\" is not a valid address: {error}") from None
    if parts.scheme.lower() not in ("http", "https"):
        raise BadInput(f"the URL \"{text}\" must start with https:// or http://")
    try:
        host = parts.hostname
        port = parts.port
    except ValueError as error:
        raise BadInput(f"the URL \"{text}\" is not a valid address: {error}") from None
    if not host:
        raise BadInput(f"the URL \"{text}\" has no host name, as in https://example.com")
    host = check_host(host)
    netloc = f"[{host}]" if ":" in host else host
    if port is not None:
        netloc += f":{port}"
    if "@" in parts.netloc:
        netloc = parts.netloc.rsplit("@", 1)[0] + "@" + netloc
    return urllib.parse.urlunsplit(parts._replace(scheme=parts.scheme.lower(), netloc=netloc))


def check_name(text):
    name = text.strip()
    if not name:
        raise BadInput("the name is empty")
    if any(ord(c) < 0x20 or ord(c) == 0x7F for c in name):
        raise BadInput("the name must be one line of text without control characters")
    if len(name) > MAX_NAME:
        raise BadInput(f"the name is longer than {MAX_NAME} characters")
    # What a desktop entry or XML cannot hold (bytes of the command line that are not UTF-8, a
    # manifest's lone surrogate, a non-character) is replaced, so every name can be written.
    return safe_text(name)


def check_size(what, text):
    """A whole number of pixels from 1 to MAX_SIZE, written in decimal digits."""
    if not re.fullmatch(r"[0-9]+", text.strip()):
        raise BadInput(f"the {what} \"{text}\" is not a whole number of pixels")
    value = int(text)
    if not 1 <= value <= MAX_SIZE:
        raise BadInput(f"the {what} must be a whole number of pixels from 1 to {MAX_SIZE}, not {text}")
    return value


def check_picture(text):
    """The picture given for the icon, as an absolute path to a file."""
    picture = Path(text).expanduser().resolve()
    if not picture.is_file():
        raise BadInput(f"the icon image \"{text}\" is not a file")
    return picture


@dataclass(frozen=True)
class AppRequest:
    """What the user asks for, checked. name and picture are None where the site is to give them."""

    url: str
    name: str | None = None
    picture: Path | None = None
    width: int = DEFAULT_WIDTH
    height: int = DEFAULT_HEIGHT
    tray: bool = True
    shortcut: str = ""
    user_agent: str | None = None  # None: the engine's own
    sign_in_hosts: tuple = ()  # hosts whose sign-in pages open as popups from links too


def check_user_agent(text):
    """A user agent of the user's own: one line of printable text."""
    if not text or len(text) > 1024 or not is_safe(text):
        raise BadInput("the user agent must be one line of text, at most 1024 characters")
    return text


def check_request(url, name=None, width=str(DEFAULT_WIDTH), height=str(DEFAULT_HEIGHT), picture=None, tray=True,
                  shortcut="", user_agent=None, sign_in_hosts=()):
    """An AppRequest from the text the user typed, checked in the order the messages are given
    (an empty or missing picture means none). The shortcut is checked later, by the installed
    app's own reader."""
    if not url:
        raise BadInput("give the site's URL (and, if you like, the app's NAME)")
    return AppRequest(url=check_url(url),
                      name=check_name(name) if name is not None else None,
                      width=check_size("width", width),
                      height=check_size("height", height),
                      picture=check_picture(picture) if picture else None,
                      tray=tray,
                      shortcut=shortcut,
                      user_agent=check_user_agent(user_agent) if user_agent is not None else None,
                      sign_in_hosts=tuple(dict.fromkeys(check_host(host) for host in sign_in_hosts)))
