"""make-app: refuses bad input before building, and builds an app of its own that works."""

import hashlib
import importlib.machinery
import os
import re
import struct
import subprocess
import tempfile
import unittest
import zlib
from pathlib import Path

import harness
import test_install
from harness import ORIGIN, Session

SOURCE_DIR = Path(os.environ.get("TRELLIN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
MAKE_APP = SOURCE_DIR / "scripts" / "make-app"
PAGE = b"<!DOCTYPE html><title>made</title><script src=/harness.js></script><script>report('loaded', location.href)</script>"


def make_app(*args):
    return subprocess.run([str(MAKE_APP), *map(str, args)], capture_output=True, text=True)


def write_png(path, width, height, rgba):
    """A one-colour PNG, written by hand so that the test needs no imaging library."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class MakeAppTest(unittest.TestCase):
    def test_bad_input_is_refused_with_a_clear_message_before_anything_is_built(self):
        cases = [
            (["ftp://example.com", "Notes"], "must start with https:// or http://"),
            (["example.com", "Notes"], "must start with https:// or http://"),
            (["https://", "Notes"], "has no host name"),
            (["https://example.com:99999", "Notes"], "is not a valid address"),
            (["https://exa mple.com", "Notes"], "spaces or control characters"),
            (["https://example.com", "  "], "the name is empty"),
            (["https://example.com", "Two\nlines"], "one line"),
            (["https://example.com", "Notes", "--width", "0"], "width must be a whole number of pixels from 1 to 16384"),
            (["https://example.com", "Notes", "--height", "-300"], "is not a whole number of pixels"),
            (["https://example.com", "Notes", "--width", "wide"], "is not a whole number of pixels"),
            (["https://example.com", "Notes", "--width", "1e10"], "is not a whole number of pixels"),
            (["https://example.com", "Notes", "--height", "16385"], "from 1 to 16384"),
            (["https://example.com", "Notes", "--width", "640.5"], "is not a whole number of pixels"),
            # A host that is neither a DNS name nor an IP literal never reaches the generated sources.
            (['https://x");int(y)=1;//z/', "Notes"], "is not a valid domain name or IP address"),
            (["https://a_b.example.com", "Notes"], "is not a valid domain name or IP address"),
            (["https://-bad.example.com", "Notes"], "is not a valid domain name or IP address"),
            (["https://1.2.3", "Notes"], "is not a valid domain name or IP address"),
            (["https://" + "a" * 64 + ".com", "Notes"], "is not a valid domain name or IP address"),
            (["https://example.com", "Notes", "--icon", "/no/such/picture.png"], "is not a file"),
        ]
        for args, message in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as root:
                build = Path(root) / "build"
                result = make_app(*args, "--build-dir", build, "--prefix", Path(root) / "prefix")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertTrue(result.stderr.startswith("make-app: "), result.stderr)
                self.assertFalse(build.exists(), "nothing may be built for bad input")

    def test_different_names_never_share_an_identity(self):
        make_app_module = importlib.machinery.SourceFileLoader("make_app", str(MAKE_APP)).load_module()
        names = ["My Notes", "my notes", "My  Notes", "MyNotes", "CRM", "Crm", "crm", "笔记", "Заметки", "ノート",
                 "Notes 2", "Notes2", "My2 Notes", "My 2notes", "A" * 60, "A" * 61]
        identities = {name: make_app_module.derive_identity(name, "https://notes.example.com/") for name in names}
        self.assertEqual(identities["My Notes"], ("TrellinMyNotes", "org.trellin.app.MyNotes"))
        # What the build makes of a product name: the package and executable name.
        package = lambda product: re.sub(r"([a-z0-9])([A-Z])", r"\1-\2", product).lower()
        for index, part in enumerate(("product (data directory)", "identifier")):
            values = [identity[index] for identity in identities.values()]
            self.assertEqual(len(set(values)), len(values), part)
        packages = [package(product) for product, _ in identities.values()]
        self.assertEqual(len(set(packages)), len(packages), "package names")
        self.assertEqual(len({p.lower() for p in packages}), len(packages), "package names, any case")
        for product, app_id in identities.values():
            self.assertRegex(product, r"^[A-Za-z0-9][A-Za-z0-9+.-]+$")
            self.assertRegex(app_id, r"^[A-Za-z_][A-Za-z0-9_-]*(\.[A-Za-z_][A-Za-z0-9_-]*)+$")
        self.assertEqual(identities["Notes 2"], make_app_module.derive_identity("Notes 2", "https://other.example/"))

    def test_outside_text_reaches_the_build_as_data(self):
        # A display name full of what CMake, CPack and C++ would read as code; configured the way
        # make-app configures, its package description must read back as the very same text.
        name = 'Desk "Notes" ${HOME} $(id) ; `x` \\ @TRELLIN_APP_ID@'
        with tempfile.TemporaryDirectory() as root:
            build = Path(root) / "build"
            document = Path(root) / "app.json"
            document.write_text('{"windows":[{"url":"https://notes.example.com/"}]}')
            result = subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", build, "-DTRELLIN_TESTS=OFF",
                                     f"-DTRELLIN_APP_DOCUMENT:FILEPATH={document}",
                                     "-DTRELLIN_APP_ID:STRING=org.trellin.app.Test_0",
                                     "-DTRELLIN_PRODUCT_NAME:STRING=TrellinTest.0",
                                     f"-DTRELLIN_DISPLAY_NAME:STRING={name}"], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr[-4000:])
            script = Path(root) / "print.cmake"
            script.write_text(f'include("{build}/CPackConfig.cmake")\n'
                              'message("${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")\n')
            printed = subprocess.run(["cmake", "-P", script], capture_output=True, text=True)
            self.assertEqual(printed.returncode, 0, printed.stderr)
            self.assertEqual(printed.stderr.strip(), f"{name}: notes.example.com as a desktop application")
            identity = (build / "trellin-app" / "identity.cpp").read_text()
            self.assertIn(r'.app_id = "\x6f\x72\x67', identity)

    def test_made_app_is_installed_and_runs_with_its_own_identity_and_data(self):
        shipped = {name: hashlib.sha256((SOURCE_DIR / "config" / name).read_bytes()).hexdigest()
                   for name in ("app.json", "shell.json")}
        with tempfile.TemporaryDirectory() as root:
            root = Path(root)
            picture = root / "wide red picture.png"
            write_png(picture, 4, 2, (255, 0, 0, 255))
            prefix, output, build = root / "prefix", root / "packages", root / "build"

            # The shortcut is read by the app's own reader once the build directory exists, and
            # a bad one stops make-app before the app is built or installed.
            result = make_app(f"{ORIGIN}/start", "Desk Notes", "--shortcut", "Ctrl+Shift+Hyper",
                              "--prefix", prefix, "--build-dir", build, "--jobs", 2)
            self.assertEqual(result.returncode, 2, result.stderr[-4000:])
            self.assertIn('make-app: the shortcut "Ctrl+Shift+Hyper" cannot be used: unknown key', result.stderr)
            self.assertFalse(prefix.exists())
            self.assertFalse((build / "trellin-desk-notes").exists())

            result = make_app(f"{ORIGIN}/start", "Desk Notes", "--icon", picture, "--width", 900, "--height", 600,
                              "--tray", "off", "--prefix", prefix, "--deb", "--output", output,
                              "--build-dir", build, "--jobs", 2)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr[-4000:])

            app_id, product, executable = "org.trellin.app.DeskNotes", "TrellinDeskNotes", "trellin-desk-notes"
            entry = test_install.check_installed_app(self, prefix, app_id, executable, "Desk Notes")
            self.assertEqual([p.name for p in output.iterdir()], [f"{executable}_1.0.0_amd64.deb"])

            # The picture is fitted into the square icon without being stretched: a 2:1 picture
            # fills the middle half of the rows and leaves the rest transparent.
            icon = (build / "icon.rgba").read_bytes()
            pixel = lambda x, y: tuple(icon[(y * 512 + x) * 4:(y * 512 + x) * 4 + 4])  # noqa: E731
            self.assertEqual(pixel(256, 256), (255, 0, 0, 255))
            self.assertEqual(pixel(256, 40)[3], 0)

            binary_dir = root / "launch"
            binary_dir.mkdir()
            (binary_dir / "trellin-e2e-made").symlink_to(test_install.exec_argv(
                prefix / "share/applications" / f"{app_id}.desktop")[0])
            harness.BIN_DIR = binary_dir
            with Session(bus=True) as s:
                s.server.routes["/made"] = lambda handler: handler.send_body(PAGE)
                s.server.start_page = "/made"
                app = s.launch("made")
                app.wait_window()
                self.assertEqual(s.server.wait_report("loaded"), f"{ORIGIN}/made")
                geometry = app.geometry()
                self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), (900, 600))
                wm_class = entry.get_string("Desktop Entry", "StartupWMClass")
                self.assertIn(f'WM_CLASS(STRING) = "{wm_class}", "{wm_class}"', app.xprop("WM_CLASS"))
                app.signal()
                self.assertEqual(app.wait(), 0)

                config = s.home.config
                self.assertTrue((config / product).is_dir())
                self.assertTrue((config / app_id / ".window-state").is_file())
                self.assertFalse((config / "Trellin").exists(), "the shipped app's data directory")
                self.assertFalse((config / "org.trellin.Trellin").exists(), "the shipped app's state directory")

        self.assertEqual(shipped, {name: hashlib.sha256((SOURCE_DIR / "config" / name).read_bytes()).hexdigest()
                                   for name in ("app.json", "shell.json")})


if __name__ == "__main__":
    unittest.main()
