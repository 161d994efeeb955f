"""The ways making, removing or refreshing an app can fail, each with the exit status the
command line gives it: 2 for what the user can put right in the command, 1 for the rest."""

from .text import one_line


class MakeAppError(Exception):
    """A failure with a message for the user; str(error) is that message, always one line of
    safe text: it may quote a tool's stderr or what the user typed, and it is printed as one
    line and shown in a window."""

    exit_status = 1

    def __init__(self, message, *rest):
        super().__init__(one_line(message), *rest)


class BadInput(MakeAppError):
    """What the user gave cannot be used (an address, a name, a size, a shortcut, a picture)."""

    exit_status = 2


class IncompleteInstallation(MakeAppError):
    """The installed Trellin lacks a file that apps are made from."""

    exit_status = 2


class SiteUnreachable(MakeAppError):
    """A page, manifest or icon of the site cannot be fetched, or is not what may be used."""


class SiteTooSlow(SiteUnreachable):
    """The site did not send a page, manifest or icon within the time limits."""


class NameTaken(MakeAppError):
    """The name is that of an app made for another site, whose data the new app would take."""

    exit_status = 2


class IconError(MakeAppError):
    """The icon tools refused a picture or failed."""


class InstallError(MakeAppError):
    """Writing the app's files, its record or its package failed."""


class NotInstalled(MakeAppError):
    """There is no app of that name to remove."""


class InstalledByPackage(MakeAppError):
    """The app was installed by a Debian package, which is the one to remove it."""

    def __init__(self, message, package):
        super().__init__(message)
        self.package = package


def describe_failure(error):
    """One line for any failure, as a front end shows it: the message of a MakeAppError or an
    OSError, and for a fault of the tool itself what it was, never a traceback."""
    if isinstance(error, (MakeAppError, OSError)):
        return one_line(str(error))
    return one_line(f"unexpected failure ({type(error).__name__}): {error}")
