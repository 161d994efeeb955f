"""What trellin-make-app and scripts/make-app share on the command line: every message starts
with the program's name, notes go to stderr as they come, a MakeAppError becomes its message and
its exit status, and no traceback ever reaches the user."""

import sys
from pathlib import Path

from .errors import MakeAppError
from .made_apps import remove_app
from .make import remove_native_files


class Messages:
    def __init__(self, program):
        self.program = program

    def note(self, text):
        """What the tool found or chose on the way: the steps report through this."""
        print(f"{self.program}: {text}", file=sys.stderr, flush=True)

    def say(self, text):
        print(f"{self.program}: {text}", flush=True)

    def fail(self, text):
        print(f"{self.program}: {text}", file=sys.stderr, flush=True)


def guarded(messages, command):
    """command() -> exit status, with every failure told in one line."""
    try:
        return command()
    except MakeAppError as error:
        messages.fail(str(error))
        return error.exit_status
    except KeyboardInterrupt:
        return 130
    except OSError as error:
        messages.fail(str(error))
        return 1
    except Exception as error:  # a fault of the tool itself: still one line, with what it was
        messages.fail(f"unexpected failure ({type(error).__name__}): {error}")
        return 1


def remove_command(messages, name, prefix, purge, default_prefix="~/.local"):
    """--remove NAME [--prefix DIR] [--purge], as both command lines take it."""
    prefix = Path(prefix or default_prefix).expanduser().resolve()
    removal = remove_app(name, prefix, purge)
    for path in [*removal.removed, *remove_native_files(removal.identity, prefix), *removal.purged]:
        messages.say(f"removed {path}")
    if removal.kept and not purge:
        messages.say(f"kept the app's data in {' and '.join(map(str, removal.kept))} (--purge deletes it)")
    return 0
