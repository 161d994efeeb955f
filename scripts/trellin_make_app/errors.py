"""The ways making, removing or refreshing an app can fail, each with the exit status the
command line gives it: 2 for what the user can put right in the command, 1 for the rest."""


class MakeAppError(Exception):
    """A failure with a message for the user; str(error) is that message."""

    exit_status = 1


class BadInput(MakeAppError):
    """What the user gave cannot be used (an address, a name, a size, a shortcut, a picture)."""

    exit_status = 2


class IncompleteInstallation(MakeAppError):
    """The installed Trellin lacks a file that apps are made from."""

    exit_status = 2


class SiteUnreachable(MakeAppError):
    """A page, manifest or icon of the site cannot be fetched, or is not what may be used."""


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
