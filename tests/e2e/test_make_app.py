"""make-app: refuses bad input before building, and builds an app of its own that works."""

import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

import harness
import test_install
from harness import ORIGIN, Session

SOURCE_DIR = Path(os.environ.get("TRELLIN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
MAKE_APP = SOURCE_DIR / "scripts" / "make-app"
sys.path.insert(0, str(SOURCE_DIR / "scripts"))
# The module that make-app and trellin-make-app share.
from trellin_make_app.icons import check_icon_with  # noqa: E402
from trellin_make_app.identity import derive_identity  # noqa: E402
from trellin_make_app.site import Site, fetch_icon, read_site  # noqa: E402
PAGE = b"<!DOCTYPE html><title>made</title><script src=/harness.js></script><script>report('loaded', location.href)</script>"


def make_app(*args, env=None):
    return subprocess.run([str(MAKE_APP), *map(str, args)], capture_output=True, text=True, env=env)


def png_bytes(width, height, rgba):
    with tempfile.TemporaryDirectory() as root:
        path = Path(root) / "picture.png"
        write_png(path, width, height, rgba)
        return path.read_bytes()


def huge_png():
    """A PNG whose header claims 20000 by 20000 pixels: refused before its pixels are decoded."""
    data = bytearray(png_bytes(1, 1, (0, 0, 0, 255)))
    data[16:24] = struct.pack(">II", 20000, 20000)
    data[29:33] = struct.pack(">I", zlib.crc32(bytes(data[12:29])))
    return bytes(data)


GREEN = (0, 200, 0, 255)
MANIFEST = {"name": "Manifest Notes", "short_name": "MN", "icons": [
    {"src": "icon-96.png", "sizes": "96x96"},
    {"src": "wide.png", "sizes": "1024x512"},
    {"src": "mask.png", "sizes": "1024x1024", "purpose": "maskable"},
    {"src": "icon-512.png", "sizes": "192x192 512x512", "type": "image/png"},
]}


def serve_site(server, pages):
    """Routes path -> (content type, body) on the harness server."""
    for path, (content_type, body) in pages.items():
        server.routes[path] = lambda handler, t=content_type, b=body: handler.send_body(b, t)


def site_with_manifest(manifest=MANIFEST, extra=b""):
    return {
        "/site/": ("text/html", b'<!DOCTYPE html><html><head><title>Page Title</title>'
                                b'<link rel="manifest" href="/site/manifest.json">'
                                b'<link rel="apple-touch-icon" href="apple.png">' + extra + b'</head></html>'),
        "/site/manifest.json": ("application/manifest+json", json.dumps(manifest).encode()),
        "/site/icon-512.png": ("image/png", png_bytes(512, 512, GREEN)),
        "/site/apple.png": ("image/png", png_bytes(180, 180, (0, 0, 255, 255))),
    }


def write_png(path, width, height, rgba):
    """A one-colour PNG, written by hand so that the test needs no imaging library."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# Input that make-app and trellin-make-app refuse alike, and the words of the refusal.
BAD_INPUT = [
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


class SiteDetailsTest(unittest.TestCase):
    """What make-app and trellin-make-app read from a site when the command line leaves the name
    or icon open; what they print on the way is what the reading reports."""

    def setUp(self):
        self.server = harness.Server()
        self.addCleanup(self.server.close)
        self.notes = []

    def read(self, pages):
        serve_site(self.server, pages)
        found = read_site(f"{ORIGIN}/site/", self.notes.append)
        return found.name, found.title, [(source, address.removeprefix(ORIGIN)) for source, address in found.icons]

    def test_name_and_icons_come_from_the_manifest_then_the_page(self):
        cases = [
            ("manifest", site_with_manifest(), "Manifest Notes",
             [("the manifest's icon", "/site/icon-512.png"), ("the apple-touch-icon", "/site/apple.png"),
              ("the favicon", "/favicon.ico")]),
            ("short name, icons too small or not square", site_with_manifest(
                {"short_name": " MN ", "icons": [{"src": "a.png", "sizes": "96x96"}, {"src": "b.png", "sizes": "any"},
                                                 {"src": "c.png", "sizes": "512x256"}]}),
             "MN", [("the apple-touch-icon", "/site/apple.png"), ("the favicon", "/favicon.ico")]),
            ("only maskable icons", site_with_manifest({"name": "M", "icons": [
                {"src": "m.png", "sizes": "256x256", "purpose": "maskable"}]}), "M",
             [("the manifest's icon", "/site/m.png"), ("the apple-touch-icon", "/site/apple.png"),
              ("the favicon", "/favicon.ico")]),
            ("manifest is not JSON", {**site_with_manifest(), "/site/manifest.json": ("text/html", b"<html>")}, None,
             [("the apple-touch-icon", "/site/apple.png"), ("the favicon", "/favicon.ico")]),
            ("only a favicon", {"/site/": ("text/html", b'<title>\n Only   Favicon </title>'
                                                         b'<link rel="shortcut icon" href="/fav.png">')},
             None, [("the favicon", "/fav.png")]),
            ("a manifest on another scheme", {"/site/": ("text/html", b'<link rel=manifest href="file:///etc/passwd">')},
             None, [("the favicon", "/favicon.ico")]),
        ]
        for what, pages, name, icons in cases:
            with self.subTest(what):
                self.server.routes.clear()
                got_name, _, got_icons = self.read(pages)
                self.assertEqual(got_name, name)
                self.assertEqual(got_icons, icons)
        self.assertIn("not an http or https address", "\n".join(self.notes))
        self.assertEqual(self.read({"/site/": ("text/html", b"<title>\n Only   Favicon </title>")})[1], "Only Favicon")

    def test_only_an_icon_that_decodes_within_the_limits_is_taken(self):
        tool = Path(os.environ.get("TRELLIN_BUILD_DIR", SOURCE_DIR / "build-test")) / "trellin-icon-image"
        check = check_icon_with(tool)
        serve_site(self.server, {
            "/broken.png": ("image/png", b"<html>not found</html>"),
            "/huge.png": ("image/png", huge_png()),
            "/big": ("image/png", b"\0" * (4 * 1024 * 1024 + 1)),
            "/good.png": ("image/png", png_bytes(192, 192, GREEN)),
        })
        offered = Site()
        offered.icons = [(f"icon {path}", f"{ORIGIN}{path}") for path in
                         ("/broken.png", "/huge.png", "/big", "/missing.png", "/good.png")]
        with tempfile.TemporaryDirectory() as root:
            chosen = fetch_icon(offered, Path(root), check, self.notes.append)
            self.assertEqual(chosen.read_bytes(), png_bytes(192, 192, GREEN))
            self.assertEqual(sorted(p.name for p in Path(root).iterdir()), [chosen.name], "skipped icons are deleted")
            offered.icons = offered.icons[:4]
            self.assertIsNone(fetch_icon(offered, Path(root), check, self.notes.append))
        messages = "\n".join(self.notes)
        for reason in ("/broken.png is not used: not a picture that can be read",
                       "/huge.png is not used: the picture is 20000 by 20000 pixels",
                       "/big is larger than 4096 KiB", "/missing.png answered 404"):
            self.assertIn(reason, messages)


class MakeAppTest(unittest.TestCase):
    def test_bad_input_is_refused_with_a_clear_message_before_anything_is_built(self):
        for args, message in BAD_INPUT:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as root:
                build = Path(root) / "build"
                result = make_app(*args, "--build-dir", build, "--prefix", Path(root) / "prefix")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertTrue(result.stderr.startswith("make-app: "), result.stderr)
                self.assertFalse(build.exists(), "nothing may be built for bad input")

    def test_different_names_never_share_an_identity(self):
        names = ["My Notes", "my notes", "My  Notes", "MyNotes", "CRM", "Crm", "crm", "笔记", "Заметки", "ノート",
                 "Notes 2", "Notes2", "My2 Notes", "My 2notes", "A" * 60, "A" * 61]
        def derive(name, url):
            found = derive_identity(name, url)
            return found.product, found.app_id
        identities = {name: derive(name, "https://notes.example.com/") for name in names}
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
        self.assertEqual(identities["Notes 2"], derive("Notes 2", "https://other.example/"))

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
            shell = json.loads((build / "trellin-app" / "shell.json").read_text())
            self.assertEqual(shell["product"]["name"], "TrellinTest.0")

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

            # A name and an icon on the command line win: the site is not asked for either.
            server = harness.Server()
            self.addCleanup(server.close)
            result = make_app(f"{ORIGIN}/start", "Desk Notes", "--icon", picture, "--width", 900, "--height", 600,
                              "--tray", "off", "--prefix", prefix, "--deb", "--output", output,
                              "--build-dir", build, "--jobs", 2)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr[-4000:])
            self.assertEqual(server.requests, [])

            app_id, product, executable = "org.trellin.app.DeskNotes", "TrellinDeskNotes", "trellin-desk-notes"
            entry = test_install.check_installed_app(self, prefix, app_id, executable, "Desk Notes")
            self.assertEqual([p.name for p in output.iterdir()], [f"{executable}_1.0.0_amd64.deb"])
            self.check_the_same_app_from_the_installed_package(root, prefix, executable, picture)

            # The picture is fitted into the square icon without being stretched: a 2:1 picture
            # fills the middle half of the rows and leaves the rest transparent.
            icon = (build / "icon.rgba").read_bytes()
            pixel = lambda x, y: tuple(icon[(y * 512 + x) * 4:(y * 512 + x) * 4 + 4])  # noqa: E731
            self.assertEqual(pixel(256, 256), (255, 0, 0, 255))
            self.assertEqual(pixel(256, 40)[3], 0)

            self.check_an_app_from_the_url_alone(root, server, build)
            server.close()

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

    def check_the_same_app_from_the_installed_package(self, root, prefix, executable, picture):
        """trellin-make-app, from an install of the test build, makes the app with the same record."""
        install = root / "install"
        test_install.install(Path(os.environ.get("TRELLIN_BUILD_DIR", SOURCE_DIR / "build-test")), install)
        made = root / "made"
        result = subprocess.run([install / "bin/trellin-make-app", f"{ORIGIN}/start", "Desk Notes", "--icon", picture,
                                 "--width", "900", "--height", "600", "--tray", "off", "--prefix", made],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        records = []
        for app in (prefix, made):
            directory = root / f"record-{app.name}"
            directory.mkdir()
            subprocess.run([install / "lib/trellin/trellin-record", "extract", app / "bin" / executable, directory],
                           check=True)
            records.append({path.name: path.read_bytes() for path in directory.iterdir()})
        self.assertEqual(sorted(records[0]), ["app-id", "app.json", "icon-128.rgba", "icon-32.rgba", "icon-64.rgba",
                                              "shell.json", "tray-icon.png"])
        for name in records[0]:
            self.assertEqual(records[0][name], records[1][name], name)
        for size in test_install.ICON_SIZES:
            icon = f"share/icons/hicolor/{size}x{size}/apps/org.trellin.app.DeskNotes.png"
            self.assertEqual((prefix / icon).read_bytes(), (made / icon).read_bytes(), icon)

    def check_an_app_from_the_url_alone(self, root, server, build):
        """The same build directory, so only the app's own parts are built again."""
        serve_site(server, site_with_manifest())
        prefix = root / "from-url"
        result = make_app(f"{ORIGIN}/site/", "--tray", "off", "--prefix", prefix, "--build-dir", build, "--jobs", 2)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr[-4000:])
        self.assertIn('make-app: the app\'s name is "Manifest Notes"', result.stderr)
        self.assertIn(f"make-app: the icon is the manifest's icon, {ORIGIN}/site/icon-512.png", result.stderr)
        app_id = "org.trellin.app.ManifestNotes"
        test_install.check_installed_app(self, prefix, app_id, "trellin-manifest-notes", "Manifest Notes")
        icon = (build / "icon.rgba").read_bytes()
        self.assertEqual(tuple(icon[(256 * 512 + 256) * 4:(256 * 512 + 256) * 4 + 4]), GREEN)

        # Removing it takes what the install put into the prefix and keeps the user's data,
        # unless it is purged.
        config = root / "config"
        env = {**os.environ, "XDG_CONFIG_HOME": str(config)}
        for directory in ("TrellinManifestNotes", app_id):
            (config / directory).mkdir(parents=True)
        result = make_app("--remove", "Manifest Notes", "--prefix", prefix, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([p for p in prefix.rglob("*") if p.is_file()], [])
        self.assertIn("kept the app's data", result.stdout)
        self.assertEqual(sorted(p.name for p in config.iterdir()), ["TrellinManifestNotes", app_id])
        result = make_app("--remove", "Manifest Notes", "--prefix", prefix, "--purge", env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(list(config.iterdir()), [])
        result = make_app("--remove", "Manifest Notes", "--prefix", prefix, env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("is installed in", result.stderr)


if __name__ == "__main__":
    unittest.main()
