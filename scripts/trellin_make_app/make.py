"""Making one app, in the steps the front ends run: prepare its files in a work directory, then
install them into a prefix (here) and/or package them (app_files.build_deb). What the request
gives wins; only what it leaves open is asked of the site."""

from dataclasses import dataclass
from pathlib import Path

from . import ignore
from .app_files import install_tree, write_documents
from .errors import InstallError
from .icons import make_icon
from .identity import derive_identity
from .installation import check_shortcut
from .made_apps import remember_app
from .site import read_site, site_name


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


def prepare_app(installation, request, work, report=ignore):
    """The app's icon and documents in work, ready to install or package (app_files.AppFiles)."""
    check_shortcut(installation, request.shortcut)
    site = site_for(request, report)
    identity = app_identity(request, site, report)
    icons = make_icon(installation, work, request.picture, site, report)
    return write_documents(installation, request, identity, icons.sizes, work)


@dataclass(frozen=True)
class Installed:
    name: str
    prefix: Path
    executable: Path

    def summary(self):
        return f"installed \"{self.name}\" into {self.prefix}; it is in the application menu"


def install_app(installation, app, prefix):
    """The app installed into prefix, and remembered for --refresh."""
    executable = install_tree(installation, app, prefix, prefix)
    try:
        remember_app(app.identity, executable)
    except OSError as error:
        raise InstallError(str(error)) from None
    return Installed(app.identity.name, prefix, executable)
