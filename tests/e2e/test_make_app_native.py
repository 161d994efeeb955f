"""What trellin-make-app makes of a site's Web App Manifest beyond its name and icons: the
shortcuts as actions of the menu entry, the links and files the app opens as MIME types (with a
MIME package for a type the system does not know), starting at login, the manifest read again by
--refresh, and the make-app window showing it all before Make. Real files in a temporary home,
the desktop's own tools (desktop-file-validate, update-mime-database, gio) reading them."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

import harness  # noqa: E402
import test_install  # noqa: E402
from harness import ORIGIN, Session, wait_until  # noqa: E402
from test_make_app import GREEN, png_bytes, serve_site, write_png  # noqa: E402
from test_make_app_installed import read_record  # noqa: E402
from test_make_app_window import window_title  # noqa: E402

BUILD_DIR = Path(os.environ.get("TRELLIN_BUILD_DIR", "."))
sys.path.insert(0, str(Path(os.environ.get("TRELLIN_SOURCE_DIR", Path(__file__).resolve().parents[2])) / "scripts"))
import trellin_make_app_window as window  # noqa: E402
from trellin_make_app import app_files, manifest_features  # noqa: E402
from trellin_make_app.identity import derive_identity  # noqa: E402
from trellin_make_app.installation import Installation  # noqa: E402
from test_make_app_module import fake_installation  # noqa: E402

APP_ID, EXECUTABLE, PRODUCT = "org.trellin.app.NativeNotes", "trellin-native-notes", "TrellinNativeNotes"
NOTE_TYPE = "application/x-trellin-note"
RED = (220, 0, 0, 255)
BLUE = (0, 0, 255, 255)
MANIFEST = {
    "name": "Native Notes",
    "icons": [{"src": "icon.png", "sizes": "512x512"}],
    "shortcuts": [
        {"name": "New Note", "url": "new?from=menu&kind=plain", "icons": [{"src": "new.png", "sizes": "96x96"}]},
        {"name": "Elsewhere", "url": "https://elsewhere.example/"},
        {"name": "Search\nall", "short_name": "S", "url": "/notes/search#recent"},
    ],
    "protocol_handlers": [
        {"protocol": "web+tnotes", "url": "open?u=%s"},
        {"protocol": "web+evil", "url": "https://elsewhere.example/steal?u=%s"},
    ],
    "file_handlers": [
        {"action": "/notes/open-file", "accept": {NOTE_TYPE: [".tnote"], "text/markdown": [".md"]}},
    ],
}


# Each page of the site reports its address under its path when it loads.
PAGE = (b'<!DOCTYPE html><title>Notes page</title><link rel="manifest" href="/notes/manifest.json">'
        b'<script src=/harness.js></script><script>report(location.pathname, location.href)</script>')
# The file handler's page reports the name and text of the first file it is handed.
OPEN_FILE_PAGE = (b'<!DOCTYPE html><title>Open a note</title><script src=/harness.js></script><script>'
                  b'launchQueue.setConsumer(async (params) => { const file = await params.files[0].getFile();'
                  b' report("opened-file", file.name + ":" + await file.text()); });</script>')


def notes_site(manifest=MANIFEST):
    return {
        "/notes/": ("text/html", PAGE),
        "/notes/new": ("text/html", PAGE),
        "/notes/search": ("text/html", PAGE),
        "/notes/open": ("text/html", PAGE),
        "/notes/open-file": ("text/html", OPEN_FILE_PAGE),
        "/notes/manifest.json": ("application/manifest+json", json.dumps(manifest).encode()),
        "/notes/icon.png": ("image/png", png_bytes(512, 512, GREEN)),
        "/notes/new.png": ("image/png", png_bytes(96, 96, RED)),
    }


def key_file(path):
    entry = GLib.KeyFile()
    entry.load_from_file(str(path), GLib.KeyFileFlags.NONE)
    return entry


def validate(test, path):
    result = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True)
    test.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""), path)


def content_type(env, path):
    """The type the desktop's own file chooser and launcher give the file."""
    result = subprocess.run(["gio", "info", "-a", "standard::content-type", str(path)], capture_output=True,
                            text=True, env=env)
    return next((line.split("standard::content-type:", 1)[1].strip() for line in result.stdout.splitlines()
                 if "standard::content-type:" in line), result.stderr)


def registered_apps(env, mime):
    """The desktop entries that say they open mime, as gio lists them."""
    result = subprocess.run(["gio", "mime", mime], capture_output=True, text=True, env=env)
    return result.stdout


class ManifestFeaturesTest(unittest.TestCase):
    """What is kept of a manifest and what is left out, with the reason, for an app at
    http://127.0.0.1:8080/app/ whose manifest is /app/m.json."""

    APP = "http://127.0.0.1:8080/app/"
    MANIFEST_URL = "http://127.0.0.1:8080/app/m.json"

    def read(self, manifest):
        notes = []
        return manifest_features.read_features(manifest, self.MANIFEST_URL, self.APP, notes.append), notes

    def test_addresses_and_names_are_kept_only_in_a_safe_form(self):
        cases = [
            # (shortcut as given, kept (name, url) or None, the reason when not)
            ({"name": "New", "url": "new"}, ("New", "http://127.0.0.1:8080/app/new"), None),
            ({"name": "Port", "url": "http://127.0.0.1:80/app/"}, None, "is not of the app's origin"),
            ({"name": "Scheme", "url": "https://127.0.0.1:8080/"}, None, "is not of the app's origin"),
            ({"name": "Script", "url": "javascript:alert(1)"}, None, "is not an http or https address"),
            ({"name": "Creds", "url": "http://me:pw@127.0.0.1:8080/"}, None, "is not of the app's origin"),
            ({"name": "Data", "url": "data:text/html,x"}, None, "is not an http or https address"),
            ({"name": "", "url": "x"}, None, "it has no name"),
            ({"name": "\u202e\u0007", "url": "x"}, None, "it has no name"),
            ({"name": "\u202e\u0007", "short_name": "Short", "url": "x"}, ("Short", "http://127.0.0.1:8080/app/x"), None),
            ({"short_name": "Only short", "url": "x"}, ("Only short", "http://127.0.0.1:8080/app/x"), None),
            ({"name": "Two\nlines\t\u202eturned", "url": "x"}, ("Two lines turned", "http://127.0.0.1:8080/app/x"),
             None),
            ({"name": "N" * 100, "url": "x"}, ("N" * 80, "http://127.0.0.1:8080/app/x"), None),
            ({"name": "Spaces", "url": "/a b/ü?q=1#top"}, ("Spaces", "http://127.0.0.1:8080/a%20b/%C3%BC?q=1#top"),
             None),
            ({"name": "No url"}, None, "it has no address"),
            ({"name": "Quotes", "url": '/q"`<x>'}, ("Quotes", "http://127.0.0.1:8080/q%22%60%3Cx%3E"), None),
        ]
        for given, kept, reason in cases:
            with self.subTest(given=given):
                features, notes = self.read({"shortcuts": [given]})
                self.assertEqual([(s.name, s.url) for s in features.shortcuts], [kept] if kept else [])
                if reason:
                    self.assertEqual(len(notes), 1, notes)
                    self.assertIn(reason, notes[0])
                else:
                    self.assertEqual(notes, [])

    def test_protocol_handlers_take_what_browsers_take(self):
        cases = [
            ({"protocol": "web+notes", "url": "open?u=%s"}, ("web+notes", "http://127.0.0.1:8080/app/open?u=%s")),
            ({"protocol": "WEB+Notes", "url": "/o/%s"}, ("web+notes", "http://127.0.0.1:8080/o/%s")),
            ({"protocol": "mailto", "url": "mail?to=%s"}, ("mailto", "http://127.0.0.1:8080/app/mail?to=%s")),
            ({"protocol": "web+", "url": "o?%s"}, "only the safelisted schemes"),
            ({"protocol": "web+n0tes", "url": "o?%s"}, "only the safelisted schemes"),
            ({"protocol": "http", "url": "o?%s"}, "only the safelisted schemes"),
            ({"protocol": "javascript", "url": "o?%s"}, "only the safelisted schemes"),
            ({"protocol": "x-notes", "url": "o?%s"}, "only the safelisted schemes"),
            ({"protocol": "web+notes", "url": "open"}, "exactly once"),
            ({"protocol": "web+notes", "url": "o?a=%s&b=%s"}, "exactly once"),
            ({"protocol": "web+notes", "url": "https://elsewhere.example/?%s"}, "is not of the app's origin"),
            ({"protocol": "web+notes", "url": "ftp://127.0.0.1:8080/%s"}, "is not an http or https address"),
            ({"protocol": 5, "url": "o?%s"}, "names no protocol"),
        ]
        for given, expected in cases:
            with self.subTest(given=given):
                features, notes = self.read({"protocol_handlers": [given]})
                if isinstance(expected, tuple):
                    self.assertEqual([(h.protocol, h.url) for h in features.protocol_handlers], [expected])
                    self.assertEqual(notes, [])
                else:
                    self.assertEqual(features.protocol_handlers, ())
                    self.assertEqual(len(notes), 1, notes)
                    self.assertIn(expected, notes[0])

    def test_file_handlers_keep_plain_types_and_extensions(self):
        cases = [
            ({"text/markdown": [".md", ".MARKDOWN"]}, {"text/markdown": (".md", ".markdown")}, []),
            ({"Text/Plain": ".txt"}, {"text/plain": (".txt",)}, []),
            ({"image/*": [".png"], "text/csv": [".csv"]}, {"text/csv": (".csv",)}, ["not a plain MIME type"]),
            ({"text/plain; charset=utf-8": [".txt"]}, {}, ["not a plain MIME type", "accepts no type"]),
            ({"text/x-a": ["md", "*.md", ".a/b", ".ok"]}, {"text/x-a": (".ok",)}, ["extension 'md'",
                                                                                    "extension '*.md'",
                                                                                    "extension '.a/b'"]),
            ({"text/x-a\nb": [".a"]}, {}, ["not a plain MIME type", "accepts no type"]),
            ({"text/x$(id)": [".a"]}, {}, ["not a plain MIME type", "accepts no type"]),
        ]
        for accept, kept, reasons in cases:
            with self.subTest(accept=accept):
                features, notes = self.read({"file_handlers": [{"action": "open", "accept": accept}]})
                self.assertEqual(features.file_types(), kept)
                self.assertEqual(len(notes), len(reasons), notes)
                for note, reason in zip(notes, reasons):
                    self.assertIn(reason, note)

    def test_at_most_ten_shortcuts_reach_the_menu(self):
        features, notes = self.read({"shortcuts": [{"name": f"S{n}", "url": f"s{n}"} for n in range(12)]})
        self.assertEqual([s.name for s in features.shortcuts], [f"S{n}" for n in range(10)])
        self.assertEqual(len(notes), 2)

    def test_the_mime_database_is_asked_with_this_apps_own_package_left_out(self):
        with tempfile.TemporaryDirectory() as root:
            database = Path(root) / "mime"
            (database / "packages").mkdir(parents=True)
            (database / "text").mkdir()
            (database / "text" / "x-known.xml").write_text("<mime-type/>")
            (database / "text" / "x-own.xml").write_text("<mime-type/>")
            (database / "aliases").write_text("text/x-alias text/x-known\n")
            own = database / "packages" / "org.trellin.app.X.xml"
            own.write_text('<mime-type type="text/x-own">')
            dirs = [Path(root)]
            cases = [("text/x-known", True), ("text/x-alias", True), ("text/x-own", False), ("text/x-none", False)]
            for mime, known in cases:
                with self.subTest(mime):
                    self.assertEqual(manifest_features.known_mime_type(mime, dirs, own_package=own), known)
            # Another package that names the type too: then it is known without this app.
            (database / "packages" / "other.xml").write_text('<mime-type type="text/x-own">')
            self.assertTrue(manifest_features.known_mime_type("text/x-own", dirs, own_package=own))


class DesktopEntryTest(unittest.TestCase):
    def test_each_actions_command_line_reads_back_as_the_page_it_opens(self):
        # What the key file, the Exec quoting and "%" codes would take as their own.
        urls = ["http://127.0.0.1:8080/app/new", "http://127.0.0.1:8080/a?x=1&y=$HOME;'q'%20(1)*#frag",
                "http://127.0.0.1:8080/%s%U%%/\\back", "http://127.0.0.1:8080/~user/[x]!,=@"]
        shortcuts = tuple(manifest_features.Shortcut(f"Page {n}", url) for n, url in enumerate(urls))
        features = manifest_features.Features(shortcuts, (manifest_features.ProtocolHandler(
            "web+notes", "http://127.0.0.1:8080/o?%s"),))
        with tempfile.TemporaryDirectory() as root:
            root = Path(root)
            fake_installation(root / "install")
            app = app_files.AppFiles(derive_identity("My Notes", urls[0]), urls[0], root / "app.json",
                                     root / "shell.json", root / "icons", features)
            place = "/home/me/with space"
            entry = root / "entry.desktop"
            entry.write_text(app_files.desktop_entry(Installation(root / "install"), app, place))
            validate(self, entry)
            executable = f"{place}/bin/trellin-my-notes"
            self.assertEqual(test_install.exec_argv(entry), [executable, "%U"])
            for number, url in enumerate(urls, 1):
                with self.subTest(url):
                    self.assertEqual(test_install.exec_argv(entry, f"Desktop Action shortcut-{number}"),
                                     [executable, "--open-page", url])


class NativeMakeAppTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="trellin-make-app-native-"))
        cls.install = cls.root / "install"
        test_install.install(BUILD_DIR, cls.install)
        cls.tools = cls.install / "lib" / "trellin"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def make_app(self, session, *args):
        return subprocess.run([self.install / "bin" / "trellin-make-app", *map(str, args)], capture_output=True,
                              text=True, env=session.env())

    def test_the_manifest_becomes_actions_mime_types_a_mime_package_and_an_autostart_entry(self):
        with Session() as s:
            serve_site(s.server, notes_site())
            result = self.make_app(s, f"{ORIGIN}/notes/", "--autostart")
            self.assertEqual(result.returncode, 0, result.stderr)
            for refusal in ('the manifest: the shortcut "Elsewhere" is not used: https://elsewhere.example/ is not '
                            "of the app's origin",
                            'the manifest: the protocol handler for "web+evil" is not used: '
                            "https://elsewhere.example/steal?u=%s is not of the app's origin",
                            "shortcuts in the menu entry: New Note, Search all",
                            "opens links: web+tnotes:", "opens files: .tnote, .md"):
                self.assertIn(refusal, result.stderr)
            prefix = s.home.path / ".local"
            executable = str(prefix / "bin" / EXECUTABLE)
            entry_path = prefix / "share" / "applications" / f"{APP_ID}.desktop"
            validate(self, entry_path)
            entry = key_file(entry_path)

            self.assertEqual(test_install.exec_argv(entry_path), [executable, "%U"])
            self.assertEqual(entry.get_string_list("Desktop Entry", "MimeType"),
                             ["x-scheme-handler/web+tnotes", NOTE_TYPE, "text/markdown"])
            self.assertEqual(entry.get_string_list("Desktop Entry", "Actions"),
                             ["show-window", "quit", "shortcut-1", "shortcut-2"])
            actions = [("shortcut-1", "New Note", f"{ORIGIN}/notes/new?from=menu&kind=plain"),
                       ("shortcut-2", "Search all", f"{ORIGIN}/notes/search#recent")]
            for action, name, url in actions:
                with self.subTest(action):
                    group = f"Desktop Action {action}"
                    self.assertEqual(entry.get_string(group, "Name"), name)
                    self.assertEqual(test_install.exec_argv(entry_path, group), [executable, "--open-page", url])
            # The shortcut that names an icon gets it, from the manifest, as the icon tool renders it.
            icon = Path(entry.get_string("Desktop Action shortcut-1", "Icon"))
            self.assertTrue(icon.is_relative_to(prefix / "share" / "icons"), icon)
            self.assertEqual(test_install.png_size(icon), (256, 256))
            self.assertNotIn("Icon", entry.get_keys("Desktop Action shortcut-2")[0])

            # The document that the app reads them from.
            record = read_record(self.tools, Path(executable), s.home.root / "record")
            document = json.loads(record["app.json"])
            self.assertEqual(document["shortcuts"], [{"name": name, "url": url} for _, name, url in actions])
            self.assertEqual(document["protocol_handlers"],
                             [{"protocol": "web+tnotes", "url": f"{ORIGIN}/notes/open?u=%s"}])
            self.assertEqual(document["file_handlers"], [{"action": f"{ORIGIN}/notes/open-file",
                                                          "accept": {NOTE_TYPE: [".tnote"], "text/markdown": [".md"]}}])

            # A MIME package for the type the system does not know, and only for that one; the
            # desktop's own tools then give a .tnote file that type and this app for it.
            package = s.home.path / ".local/share/mime/packages" / f"{APP_ID}.xml"
            self.assertIn(f'<mime-type type="{NOTE_TYPE}">', package.read_text())
            self.assertIn('<glob pattern="*.tnote"/>', package.read_text())
            self.assertNotIn("text/markdown", package.read_text())
            note = s.home.root / "shopping.tnote"
            note.write_text("milk\n")
            env = s.env()
            self.assertEqual(content_type(env, note), NOTE_TYPE)
            for mime in (NOTE_TYPE, "text/markdown", "x-scheme-handler/web+tnotes"):
                with self.subTest(mime):
                    self.assertIn(f"{APP_ID}.desktop", registered_apps(env, mime))

            # Started at login, hidden to the tray.
            autostart = s.home.config / "autostart" / f"{APP_ID}.desktop"
            validate(self, autostart)
            self.assertEqual(test_install.exec_argv(autostart), [executable, "--hidden"])
            self.assertIn("starts at login", result.stdout)

            # Made again without --autostart: it no longer starts at login.
            result = self.make_app(s, f"{ORIGIN}/notes/")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertFalse(autostart.exists())
            result = self.make_app(s, f"{ORIGIN}/notes/", "--autostart")
            self.assertEqual(result.returncode, 0, result.stderr)

            # A package is for other systems: it teaches the type although this user's database knows it now.
            result = self.make_app(s, f"{ORIGIN}/notes/", "Packaged Notes", "--deb", "--output", s.home.root / "out")
            self.assertEqual(result.returncode, 0, result.stderr)
            tree = s.home.root / "tree"
            subprocess.run(["dpkg-deb", "-x", next((s.home.root / "out").glob("*.deb")), tree], check=True)
            packaged = tree / "usr/share/applications/org.trellin.app.PackagedNotes.desktop"
            validate(self, packaged)
            self.assertEqual(key_file(packaged).get_string("Desktop Action shortcut-1", "Icon"),
                             "/usr/share/icons/hicolor/256x256/apps/org.trellin.app.PackagedNotes.shortcut-1.png")
            self.assertTrue((tree / "usr/share/icons/hicolor/256x256/apps/org.trellin.app.PackagedNotes.shortcut-1.png")
                            .is_file())
            self.assertIn(f'<mime-type type="{NOTE_TYPE}">',
                          (tree / "usr/share/mime/packages/org.trellin.app.PackagedNotes.xml").read_text())

            # --remove takes all of it away, and the system forgets the type again.
            result = self.make_app(s, "--remove", "Native Notes")
            self.assertEqual(result.returncode, 0, result.stderr)
            for gone in (entry_path, icon, package, autostart):
                with self.subTest(gone=gone):
                    self.assertFalse(gone.exists())
                    self.assertIn(f"removed {gone}", result.stdout)
            self.assertNotEqual(content_type(env, note), NOTE_TYPE)

    def test_autostart_needs_an_install(self):
        with Session() as s:
            result = self.make_app(s, f"{ORIGIN}/notes/", "Notes", "--autostart", "--deb")
            self.assertEqual(result.returncode, 2)
            self.assertIn("--autostart goes with an install for this user", result.stderr)

    def test_a_site_without_a_manifest_keeps_the_entry_as_it_was(self):
        with Session() as s:
            serve_site(s.server, {"/plain/": ("text/html", b"<title>Plain</title>")})
            result = self.make_app(s, f"{ORIGIN}/plain/")
            self.assertEqual(result.returncode, 0, result.stderr)
            entry_path = s.home.path / ".local/share/applications/org.trellin.app.Plain.desktop"
            validate(self, entry_path)
            entry = key_file(entry_path)
            self.assertEqual(test_install.exec_argv(entry_path), [str(s.home.path / ".local/bin/trellin-plain")])
            self.assertNotIn("MimeType", entry.get_keys("Desktop Entry")[0])
            self.assertEqual(entry.get_string_list("Desktop Entry", "Actions"), ["show-window", "quit"])
            self.assertFalse((s.home.path / ".local/share/mime/packages").exists())

    def test_refresh_reads_the_manifest_again_and_says_what_changed(self):
        with Session() as s:
            serve_site(s.server, notes_site())
            # One app takes its name and icon from the site; another, for the same site, has the user's.
            picture = s.home.root / "picture.png"
            write_png(picture, 8, 8, BLUE)
            for args in ([], ["Given Notes", "--icon", picture, "--autostart"]):
                result = self.make_app(s, f"{ORIGIN}/notes/", *args)
                self.assertEqual(result.returncode, 0, result.stderr)
            prefix = s.home.path / ".local"
            renamed_entry = prefix / "share/applications" / f"{APP_ID}.desktop"
            given_entry = prefix / "share/applications/org.trellin.app.GivenNotes.desktop"
            package = prefix / "share/mime/packages" / f"{APP_ID}.xml"

            changed = {**MANIFEST, "name": "Renamed Notes", "icons": [{"src": "icon2.png", "sizes": "512x512"}],
                       "shortcuts": [{"name": "Today", "url": "today"}], "protocol_handlers": [],
                       "file_handlers": [{"action": "/notes/open-file", "accept": {"text/markdown": [".md"]}}]}
            serve_site(s.server, {**notes_site(changed), "/notes/icon2.png": ("image/png", png_bytes(512, 512, RED))})
            result = self.make_app(s, "--refresh")
            self.assertEqual(result.returncode, 0, result.stderr)
            today = f"{ORIGIN}/notes/today"
            for said in ('"Native Notes": changed name: "Renamed Notes" (was: "Native Notes")',
                         '"Native Notes": changed a new icon',
                         f'"Native Notes": changed shortcuts: Today ({today}) (were: New Note (',
                         f'"Native Notes": changed links it opens: none (were: web+tnotes: ({ORIGIN}/notes/open?u=%s))',
                         f'"Native Notes": changed files it opens: text/markdown .md ({ORIGIN}/notes/open-file) '
                         f'(were: {NOTE_TYPE} .tnote',
                         f'"Given Notes": changed shortcuts: Today ({today})'):
                self.assertIn(said, result.stdout)
            self.assertNotIn('"Given Notes": changed name', result.stdout)

            # The name the user gave stays; the one from the site follows it, under the same identity.
            for path, name in ((renamed_entry, "Renamed Notes"), (given_entry, "Given Notes")):
                with self.subTest(name):
                    validate(self, path)
                    entry = key_file(path)
                    self.assertEqual(entry.get_string("Desktop Entry", "Name"), name)
                    self.assertEqual(entry.get_string_list("Desktop Entry", "Actions"),
                                     ["show-window", "quit", "shortcut-1"])
                    self.assertEqual(entry.get_string_list("Desktop Entry", "MimeType"), ["text/markdown"])
                    self.assertEqual(test_install.exec_argv(path, "Desktop Action shortcut-1")[1:],
                                     ["--open-page", today])
            record = read_record(self.tools, prefix / "bin" / EXECUTABLE, s.home.root / "record")
            self.assertEqual(record["app-id"].decode(), APP_ID)
            self.assertEqual(json.loads(record["app.json"])["shortcuts"], [{"name": "Today", "url": today}])
            middle = (64 * 128 + 64) * 4
            self.assertEqual(tuple(record["icon-128.rgba"][middle:middle + 4]), RED)
            given = read_record(self.tools, prefix / "bin/trellin-given-notes", s.home.root / "given")
            self.assertEqual(tuple(given["icon-128.rgba"][middle:middle + 4]), BLUE, "the user's icon stays")
            self.assertFalse(package.exists(), "no file type is left for the MIME database to learn")
            self.assertFalse(list((prefix / "share/icons").rglob(f"{APP_ID}.shortcut-*.png")))
            autostart = s.home.config / "autostart/org.trellin.app.GivenNotes.desktop"
            self.assertEqual(key_file(autostart).get_string("Desktop Entry", "Name"), "Given Notes")

            result = self.make_app(s, "--refresh")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn('"Renamed Notes": nothing changed on its site', result.stdout)
            self.assertIn('"Given Notes": nothing changed on its site', result.stdout)

            # The app goes by the name it now has.
            result = self.make_app(s, "--remove", "Renamed Notes", "--purge")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertFalse(renamed_entry.exists())
            self.assertFalse((prefix / "bin" / EXECUTABLE).exists())

    def test_the_window_shows_what_the_manifest_brings_and_makes_an_app_that_starts_at_login(self):
        with Session() as s:
            serve_site(s.server, notes_site())
            launch = s.home.root / "launch"
            launch.mkdir()
            (launch / "trellin-e2e-maker").symlink_to(self.install / "bin" / "trellin-make-app")
            harness.BIN_DIR = launch
            app = s.launch("maker")
            app.wait_window()
            app.key("alt+a")
            app.xdotool("type", "--delay", "10", f"{ORIGIN}/notes/")
            app.key("Return")
            wait_until(lambda: window_title(s, app.window) == window.TITLE_READ.format(name="Native Notes"), 60,
                       what="the site read")
            # The list's mnemonic focuses it, which selects it; copied, it reads as shown.
            app.key("alt+f")
            app.key("ctrl+c")
            shown = wait_until(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                                      text=True, env=s.env()).stdout or None, 30, what="the copy")
            self.assertEqual(shown.splitlines(), ["Shortcuts in the menu entry: New Note, Search all",
                                                  "Opens links: web+tnotes:", "Opens files: .tnote, .md"])
            app.key("alt+l")
            app.key("alt+m")
            wait_until(lambda: window_title(s, app.window) == window.TITLE_MADE.format(name="Native Notes"), 60,
                       what="the app made")
            entry = s.home.path / ".local/share/applications" / f"{APP_ID}.desktop"
            self.assertEqual(key_file(entry).get_string_list("Desktop Entry", "Actions"),
                             ["show-window", "quit", "shortcut-1", "shortcut-2"])
            autostart = s.home.config / "autostart" / f"{APP_ID}.desktop"
            self.assertEqual(test_install.exec_argv(autostart),
                             [str(s.home.path / ".local/bin" / EXECUTABLE), "--hidden"])
            app.close_request()
            self.assertEqual(app.wait(), 0)


class DesktopActionTest(unittest.TestCase):
    """The made app started through its menu entry's actions and Exec line, as a desktop starts
    them."""

    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="trellin-make-app-action-"))
        cls.install = cls.root / "install"
        test_install.install(BUILD_DIR, cls.install)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def launch_action(self, session, entry, action):
        """What a dock does with a right-click on the app's entry: GIO's launch of the action."""
        subprocess.run(
            ["/usr/bin/python3", "-c", "import sys, gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio;"
             "sys.exit(0 if Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).launch_action(sys.argv[2], None) "
             "is None else 1)", str(entry), action], check=True, env=session.env())

    def launch_uris(self, session, entry, uri):
        """What a file manager or a browser does with a file or a link of a type the entry opens."""
        subprocess.run(
            ["/usr/bin/python3", "-c", "import sys, gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio;"
             "sys.exit(0 if Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).launch_uris([sys.argv[2]], None) "
             "else 1)", str(entry), uri], check=True, env=session.env())

    def running(self, executable):
        """The processes that run the made executable."""
        found = []
        for proc in Path("/proc").iterdir():
            try:
                if proc.name.isdigit() and Path(os.readlink(proc / "exe")) == executable:
                    found.append(int(proc.name))
            except OSError:
                continue
        return found

    def test_an_action_opens_its_page_in_the_one_running_app(self):
        with Session(bus=True) as s:
            serve_site(s.server, notes_site())
            result = subprocess.run([self.install / "bin" / "trellin-make-app", f"{ORIGIN}/notes/", "--tray", "off"],
                                    capture_output=True, text=True, env=s.env())
            self.assertEqual(result.returncode, 0, result.stderr)
            prefix = s.home.path / ".local"
            entry = prefix / "share/applications" / f"{APP_ID}.desktop"
            executable = prefix / "bin" / EXECUTABLE
            try:
                # Not running: the app starts on the action's page.
                self.launch_action(s, entry, "shortcut-1")
                self.assertEqual(s.server.wait_report("/notes/new", timeout=60),
                                 f"{ORIGIN}/notes/new?from=menu&kind=plain")
                # Running: the same app opens the other action's page, and no second one stays.
                self.launch_action(s, entry, "shortcut-2")
                self.assertEqual(s.server.wait_report("/notes/search", timeout=60), f"{ORIGIN}/notes/search#recent")
                # A link of the scheme the app handles, and a file of the type it opens, through
                # the entry's Exec line: the handler's page, the file's bytes through launchQueue.
                self.launch_uris(s, entry, "web+tnotes:today list")
                self.assertEqual(s.server.wait_report("/notes/open", timeout=60),
                                 f"{ORIGIN}/notes/open?u=web%2Btnotes%3Atoday%20list")
                note = s.home.path / "shopping.tnote"
                note.write_text("milk, bread\n")
                self.launch_uris(s, entry, note.as_uri())
                self.assertEqual(s.server.wait_report("opened-file", timeout=60), "shopping.tnote:milk, bread\n")
                wait_until(lambda: len(self.running(executable)) == 1, 30, what="one running app")
            finally:
                subprocess.run(["gapplication", "action", APP_ID, "quit"], env=s.env(), capture_output=True)
                wait_until(lambda: not self.running(executable), 30, what="the app to quit")


if __name__ == "__main__":
    unittest.main()
