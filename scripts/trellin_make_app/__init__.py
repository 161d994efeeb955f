"""Making a desktop app of its own for one web site from the installed Trellin.

trellin-make-app (the command line), its window and scripts/make-app (which builds from the
source tree) are front ends over these modules: each step returns what it made and raises a
MakeAppError that says what went wrong; the front ends decide what to print or show. Nothing here
prints, and every outside value reaches a tool as one argument of its own, never through a shell.

    errors        the typed failures and the exit status each one means
    inputs        the checks of what the user gives: address, name, window size
    identity      product name, application identifier and package name from the name
    site          what the site says about itself: page title, Web App Manifest, icons
    installation  the installed Trellin that apps are copied from, and running its tools
    icons         the app's icon: a given picture, the site's, or a drawn one
    app_files     the app's documents, desktop entry and metainfo; installing and packaging
    made_apps     the apps made for this user: remembered, refreshed, removed
    make          the whole make, from a checked request to the app's files
    command_line  what the two command lines share: notes, messages, exit statuses
"""


def ignore(_text):
    """The report for a caller that wants no notes. A step that finds or chooses something on
    the way (an icon skipped, the name the site gives) tells report(text) as it goes."""
