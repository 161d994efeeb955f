"""The app's icon, as the icon tools make it: one square RGBA picture (icon.rgba) from a given
picture, the site's own icon or a drawn one, then rendered at every size the install needs.

A picture is outside input even when small: a few hundred bytes of SVG can ask for filters that
take minutes and hundreds of MiB to render. The icon tool therefore decodes every picture in a
process of its own with a deadline and a memory limit, and a picture that needs more is refused
like any other that cannot be read. Importing the picture that becomes the icon (the user's own,
or a fetched one that passed the check) has wider limits, as a large photo may need them."""

import mmap
import resource
import signal
import subprocess
from dataclasses import dataclass
from functools import cache
from pathlib import Path

from . import ignore
from .errors import IconError
from .installation import run_tool
from .site import fetch_icon

ICON_TIME_LIMIT = 10  # seconds for one check of a fetched picture
ICON_MEMORY_LIMIT = 512 * 1024 * 1024  # bytes of data: a 4096 by 4096 picture needs 64 MiB a copy
IMPORT_TIME_LIMIT = 60
IMPORT_MEMORY_LIMIT = 2048 * 1024 * 1024


@cache
def _reserves_shadow_memory(tool):
    """Whether the tool is built with AddressSanitizer, which maps terabytes of shadow memory as
    it starts: a memory limit would stop it before it reads anything."""
    try:
        with open(tool, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as data:
            return data.find(b"__asan_init") >= 0
    except (OSError, ValueError):
        return False


def decode_bounded(command, seconds=None, memory=None):
    """Runs the icon tool on a picture within seconds and memory bytes (ICON_TIME_LIMIT and
    ICON_MEMORY_LIMIT unless given); gives what it printed, or raises IconError with its own
    message or the limit it met."""
    seconds = seconds or ICON_TIME_LIMIT
    memory = memory or ICON_MEMORY_LIMIT
    tool = Path(command[0])
    process = subprocess.Popen([str(part) for part in command], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, errors="replace")
    # Set from outside once the tool runs, not in a preexec function (which is unsafe in the
    # window, whose reading runs on a thread): the tool has done no decoding yet by then.
    if not _reserves_shadow_memory(str(tool)):
        try:
            resource.prlimit(process.pid, resource.RLIMIT_DATA, (memory, memory))
        except (OSError, ValueError):  # it has ended already: its status tells
            pass
    try:
        stdout, stderr = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise IconError(f"the picture takes longer than {seconds:g} s to decode") from None
    if process.returncode < 0:
        try:
            name = signal.Signals(-process.returncode).name
        except ValueError:
            name = f"signal {-process.returncode}"
        raise IconError(f"{tool.name} ended on {name} decoding the picture, which may need more than "
                        f"{memory // (1024 * 1024)} MiB of memory")
    if process.returncode != 0:
        message = stderr.strip().removeprefix(f"{tool.name}: ") or f"exit status {process.returncode}"
        raise IconError(message)
    return stdout


def check_icon_with(tool):
    """A check for fetched pictures: the app's own icon tool decodes them within its limits."""
    def check(path):
        try:
            decode_bounded([tool, "check", path])
        except IconError as problem:
            return str(problem)
        return None
    return check


def import_picture(installation, picture, icon):
    tool = installation.tool("trellin-icon-image")
    try:
        decode_bounded([tool, "import", picture, icon], IMPORT_TIME_LIMIT, IMPORT_MEMORY_LIMIT)
    except IconError as error:
        raise IconError(f"{tool.name} failed: {error}") from None


def draw_icon(installation, icon):
    run_tool([installation.tool("trellin-make-icon"), icon], error=IconError)


def render_icons(installation, icon, directory):
    """<directory>/<size>.png for every installed size, and the record's own sizes."""
    run_tool([installation.tool("trellin-icon-image"), "set", icon, directory], error=IconError)


def fetch_site_icon(installation, site, directory, report=ignore):
    """The first of the site's icons that the icon tool accepts, or None."""
    return fetch_icon(site, directory, check_icon_with(installation.tool("trellin-icon-image")), report)


@dataclass(frozen=True)
class IconFiles:
    picture: Path | None  # what the icon was made from; None for the drawn one
    icon: Path  # the square picture, as the icon tools keep it
    sizes: Path  # its renderings, <size>.png


def make_icon(installation, work, picture=None, site=None, report=ignore):
    """The app's icon in work: from the picture when given, else from the site's icons when a
    site is given, else drawn."""
    icon = work / "icon.rgba"
    if picture is None and site is not None and site.icons:
        picture = fetch_site_icon(installation, site, work / "site-icons", report)
        if picture is None:
            report("none of the site's icons can be used: the app gets a drawn icon")
    if picture is not None:
        import_picture(installation, picture, icon)
    else:
        draw_icon(installation, icon)
    render_icons(installation, icon, work / "icons")
    return IconFiles(picture, icon, work / "icons")
