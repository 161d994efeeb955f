"""Text from outside (a manifest, a page title, the command line) made fit for the files an app is
made of. A desktop entry must be UTF-8 and one line per key; XML 1.0 admits no C0 control but tab
and newline, no surrogate and neither U+FFFE nor U+FFFF; UTF-8 itself cannot hold a surrogate.
Python strings can hold all of these (json.loads gives "\\ud800" as a lone surrogate, argv gives
undecodable bytes as surrogates), and writing one out fails or makes a file that readers refuse."""

import re

REPLACEMENT = "\ufffd"

_NONCHARACTERS = "\ufdd0-\ufdef" + "".join(f"{chr(plane << 16 | 0xFFFE)}{chr(plane << 16 | 0xFFFF)}"
                                           for plane in range(17))
# C0 and C1 controls and DEL; surrogates; non-characters; the line and paragraph separators,
# which some readers take as line breaks; and the bidirectional embeddings and overrides, which
# make a name in the menu read as another.
_UNSAFE = re.compile(f"[\x00-\x1f\x7f-\x9f\ud800-\udfff{_NONCHARACTERS}\u2028\u2029\u202a-\u202e\u2066-\u2069]")


def safe_text(text):
    """text with every character that a desktop entry or XML cannot hold, or that reads as
    something else, replaced by U+FFFD."""
    return _UNSAFE.sub(REPLACEMENT, text)


def is_safe(text):
    return _UNSAFE.search(text) is None


def one_line(text):
    """A message as one line: its lines joined with "; ", and made safe."""
    return safe_text("; ".join(line.strip() for line in str(text).splitlines() if line.strip()))
