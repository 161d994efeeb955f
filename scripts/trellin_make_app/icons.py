"""The app's icon, as the icon tools make it: one square RGBA picture (icon.rgba) from a given
picture, the site's own icon or a drawn one, then rendered at every size the install needs."""

import subprocess
from dataclasses import dataclass
from pathlib import Path

from . import ignore
from .errors import IconError
from .installation import run_tool
from .site import fetch_icon


def check_icon_with(tool):
    """A check for fetched pictures: the app's own icon tool decodes them within its limits."""
    def check(path):
        result = subprocess.run([tool, "check", path], capture_output=True, text=True)
        return None if result.returncode == 0 else result.stderr.strip().removeprefix("trellin-icon-image: ")
    return check


def import_picture(installation, picture, icon):
    run_tool([installation.tool("trellin-icon-image"), "import", picture, icon], error=IconError)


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
