"""The trellin_make_app module below its front ends: the typed failures and their exit statuses,
the naming table, the desktop entry written for any name and install path, removal that never
follows a link out of the data directory, and a command line that never shows a traceback."""

import contextlib
import http.server
import io
import json
import os
import shutil
import sys
import tempfile
import threading
import unittest
import unittest.mock
from pathlib import Path

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

SOURCE_DIR = Path(os.environ.get("TRELLIN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
sys.path.insert(0, str(SOURCE_DIR / "scripts"))
import socket  # noqa: E402
import time  # noqa: E402
from xml.etree import ElementTree  # noqa: E402

from trellin_make_app import app_files, errors, inputs, made_apps, site, text  # noqa: E402
from trellin_make_app.command_line import Messages, guarded  # noqa: E402
from trellin_make_app.identity import Identity, derive_identity  # noqa: E402
from trellin_make_app.installation import Installation  # noqa: E402


class BadInputTest(unittest.TestCase):
    def test_each_bad_value_is_refused_as_bad_input_with_its_reason(self):
        cases = [
            ({"url": ""}, "give the site's URL"),
            ({"url": None}, "give the site's URL"),
            ({"url": "https://exa\tmple.com"}, "spaces or control characters"),
            ({"url": "https://example.com\\notes"}, "holds a backslash"),
            ({"url": "file:///etc/passwd"}, "must start with https:// or http://"),
            ({"url": "https://[::1"}, "is not a valid address"),
            ({"url": "https://ex!ample.com"}, "is not a valid domain name or IP address"),
            ({"url": "https://example.123"}, "is not a valid domain name or IP address"),
            ({"url": "https://" + "a." * 127 + "com"}, "is not a valid domain name or IP address"),
            ({"url": "https://example.com", "name": "\t"}, "the name is empty"),
            ({"url": "https://example.com", "name": "Bell\x07"}, "without control characters"),
            ({"url": "https://example.com", "name": "N" * 81}, "longer than 80 characters"),
            ({"url": "https://example.com", "width": "٣"}, "is not a whole number of pixels"),
            ({"url": "https://example.com", "height": "+5"}, "is not a whole number of pixels"),
            ({"url": "https://example.com", "height": "0"}, "from 1 to 16384, not 0"),
            ({"url": "https://example.com", "picture": "/no/such/picture.png"}, "is not a file"),
            ({"url": "https://example.com", "user_agent": ""}, "the user agent must be one line"),
            ({"url": "https://example.com", "user_agent": "Agent\nX-Injected: 1"}, "the user agent must be one line"),
            # The address is checked first: its message is the one given for two bad values.
            ({"url": "ftp://example.com", "name": " ", "width": "0"}, "must start with https://"),
        ]
        for given, reason in cases:
            with self.subTest(given=given):
                with self.assertRaises(errors.BadInput) as caught:
                    inputs.check_request(**given)
                self.assertIn(reason, str(caught.exception))
                self.assertEqual(caught.exception.exit_status, 2)

    def test_a_good_request_is_kept_in_the_form_the_app_loads(self):
        cases = [
            ("HTTPS://Notes.Example.COM/Start?q=1", "https://notes.example.com/Start?q=1"),
            ("https://bücher.example/", "https://xn--bcher-kva.example/"),
            ("http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"),
            ("https://user@example.com/", "https://user@example.com/"),
        ]
        for given, kept in cases:
            with self.subTest(given):
                self.assertEqual(inputs.check_request(given).url, kept)
        request = inputs.check_request("https://example.com", "  My Notes ", " 900", "600", tray=False)
        self.assertEqual((request.name, request.width, request.height, request.tray, request.picture),
                         ("My Notes", 900, 600, False, None))

    def test_sign_in_hosts_reach_the_shell_settings_checked_and_once(self):
        request = inputs.check_request("https://example.com", sign_in_hosts=["ID.Example.com", "id.example.com",
                                                                             "127.0.0.2"])
        self.assertEqual(request.sign_in_hosts, ("id.example.com", "127.0.0.2"))
        with self.assertRaises(errors.BadInput):
            inputs.check_request("https://example.com", sign_in_hosts=['id.example.com", "x'])

    def test_the_app_sends_the_engines_own_user_agent_unless_one_is_given(self):
        shipped = Path(__file__).resolve().parents[2] / "config" / "app.json"
        for given, kept in ((None, ""), ("Agent/1.0 (mine)", "Agent/1.0 (mine)")):
            with self.subTest(given=given):
                request = inputs.check_request("https://example.com", user_agent=given)
                document = json.loads(app_files.application_document(
                    shipped, request.url, 800, 600, True, "", request.user_agent))
                self.assertEqual(document["user_agent"]["linux"], kept)


class IdentityTest(unittest.TestCase):
    def test_names_give_these_products_identifiers_and_packages(self):
        url = "https://www.notes.example.com/"
        cases = [
            ("My Notes", "TrellinMyNotes", "org.trellin.app.MyNotes", "trellin-my-notes"),
            ("Notes2", "TrellinNotes2", "org.trellin.app.Notes2", "trellin-notes2"),
            # Any other name carries the first 12 hex digits of its SHA-256 as well.
            ("Notes 2", "TrellinNotes2.780e6b519baf", "org.trellin.app.Notes2_780e6b519baf",
             "trellin-notes2.780e6b519baf"),
            ("CRM", "TrellinCRM.130f70ae5b44", "org.trellin.app.CRM_130f70ae5b44", "trellin-crm.130f70ae5b44"),
            # An identifier's element cannot start with a digit.
            ("2Do", "Trellin2Do.97e1733bad07", "org.trellin.app._2Do_97e1733bad07", "trellin2-do.97e1733bad07"),
            ("7 Days", "Trellin7Days.a9ad9dc1405e", "org.trellin.app._7Days_a9ad9dc1405e",
             "trellin7-days.a9ad9dc1405e"),
            # No Latin letters or digits: the words come from the host, without "www.".
            ("笔记", "TrellinNotesExampleCom.b778e307964f", "org.trellin.app.NotesExampleCom_b778e307964f",
             "trellin-notes-example-com.b778e307964f"),
        ]
        for name, product, app_id, executable in cases:
            with self.subTest(name):
                found = derive_identity(name, url)
                self.assertEqual((found.name, found.product, found.app_id, found.executable),
                                 (name, product, app_id, executable))
        self.assertEqual(derive_identity("My Notes", url).summary(),
                         "\"My Notes\" is org.trellin.app.MyNotes; its data lives in ~/.config/TrellinMyNotes")

    def test_a_name_and_address_without_latin_letters_or_digits_is_bad_input(self):
        for url in ("", "http://[::]/"):
            with self.subTest(url), self.assertRaises(errors.BadInput):
                derive_identity("笔记", url)


REDIRECTS = {"/to-file": "file:///etc/passwd", "/to-ftp": "ftp://127.0.0.1/secret"}
PAGES = {
    "/": b"<title>T</title>",
    "/big": b"x" * (site.FETCH_LIMITS["manifest"] + 1),
    # Pages whose links or markup are broken: the rest of what they say is still read.
    "/bad-link/": b'<title>Bad Link</title><link rel=icon href="//[x"><link rel=apple-touch-icon href="a.png">',
    "/bad-markup/": b"<title>Bad Markup</title><![ abc ]]><link rel=icon href=/later.png>",
    "/bad-icons/": b"<link rel=manifest href=m.json>",
    "/bad-icons/m.json": json.dumps({"name": "Bad Icons", "icons": 5}).encode(),
    "/bad-icon-src/": b"<link rel=manifest href=m.json>",
    "/bad-icon-src/m.json": json.dumps({"name": "Bad Src", "icons": [{"src": "//[x", "sizes": "512x512"}]}).encode(),
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path in REDIRECTS:
            self.send_response(302)
            self.send_header("Location", REDIRECTS[self.path])
            self.end_headers()
            return
        body = PAGES.get(self.path, b"")
        self.send_response(200 if self.path in PAGES else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class SiteReadingTest(unittest.TestCase):
    def setUp(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.origin = f"http://127.0.0.1:{server.server_port}"

    def test_what_cannot_be_fetched_is_site_unreachable_with_its_reason(self):
        cases = [
            ("/missing", "page", "answered 404"),
            ("/big", "manifest", "is larger than 1024 KiB"),
            ("/to-file", "page", "Redirection to url 'file:///etc/passwd' is not allowed"),
            ("/to-ftp", "page", "redirects to ftp://127.0.0.1/secret, which is not http or https"),
        ]
        for path, what, reason in cases:
            with self.subTest(path), self.assertRaises(errors.SiteUnreachable) as caught:
                site.fetch(self.origin + path, what)
            self.assertIn(reason, str(caught.exception))
        self.assertEqual(site.fetch(self.origin + "/", "page"), b"<title>T</title>")
        with self.assertRaises(errors.SiteUnreachable):
            site.fetch("http://[::1/", "page")

    def test_a_page_with_broken_links_or_markup_still_gives_the_rest(self):
        cases = [
            ("/bad-link/", None, "Bad Link",
             [("the apple-touch-icon", "/bad-link/a.png"), ("the favicon", "/favicon.ico")]),
            # "<![" opens a bogus comment that ends at its ">", as browsers read it: the link after it counts.
            ("/bad-markup/", None, "Bad Markup", [("the favicon", "/later.png")]),
            ("/bad-icons/", "Bad Icons", None, [("the favicon", "/favicon.ico")]),
            ("/bad-icon-src/", "Bad Src", None, [("the favicon", "/favicon.ico")]),
        ]
        for path, name, title, icons in cases:
            with self.subTest(path):
                found = site.read_site(self.origin + path)
                self.assertEqual((found.name, found.title), (name, title))
                self.assertEqual([(source, address.removeprefix(self.origin)) for source, address in found.icons],
                                 icons)

    def test_a_site_that_cannot_be_read_gives_nothing_and_says_why(self):
        notes = []
        found = site.read_site(self.origin + "/to-file", notes.append)
        self.assertEqual(found, site.Site())
        self.assertEqual(len(notes), 1)
        self.assertIn("the page cannot be read", notes[0])


def fake_installation(root):
    """An installed Trellin's layout with the real templates; the executable and tools are empty
    programs, as nothing here runs them."""
    share = root / "share" / "trellin"
    share.mkdir(parents=True)
    for template in ("app.desktop.in", "app.metainfo.xml.in"):
        shutil.copy(SOURCE_DIR / "data" / template, share / template)
    shutil.copy(SOURCE_DIR / "config" / "shell.json", share / "shell.json")
    shutil.copy(SOURCE_DIR / "config" / "app.json", share / "app.json")
    (share / "make-app.json").write_text(json.dumps(
        {"executable": "trellin", "version": "1.0.0", "icon_sizes": [16, 512], "depends": "libcurl4"}))
    for program in ("bin/trellin", "lib/trellin/trellin-record", "lib/trellin/trellin-icon-image",
                    "lib/trellin/trellin-make-icon", "lib/trellin/trellin-check-shortcut"):
        (root / program).parent.mkdir(parents=True, exist_ok=True)
        (root / program).write_text("#!/bin/sh\nexit 1\n")
        (root / program).chmod(0o755)


class InstallationTest(unittest.TestCase):
    def test_an_incomplete_installation_names_what_is_missing(self):
        with tempfile.TemporaryDirectory() as root:
            root = Path(root)
            with self.assertRaises(errors.IncompleteInstallation) as caught:
                Installation(root)
            self.assertIn("make-app.json", str(caught.exception))
            fake_installation(root)
            Installation(root)
            (root / "lib/trellin/trellin-make-icon").unlink()
            with self.assertRaises(errors.IncompleteInstallation) as caught:
                Installation(root)
            self.assertIn("trellin-make-icon is missing", str(caught.exception))
            self.assertEqual(caught.exception.exit_status, 2)

    def test_the_desktop_entry_reads_back_as_the_name_and_the_install_path(self):
        # Text that a key file, the Exec quoting or the templates' placeholders would take as
        # their own must come back as it was given.
        names = ["My Notes", 'Desk "Notes" \\ @TRELLIN_APP_ID@ 100% $HOME', "笔记"]
        places = ["/opt/apps", "/home/me/with space", "/home/me/$dollar 'quote' \"double\" `tick` 100% \\back"]
        with tempfile.TemporaryDirectory() as root:
            root = Path(root)
            fake_installation(root / "install")
            installation = Installation(root / "install")
            for name in names:
                for place in places:
                    with self.subTest(name=name, place=place):
                        app = app_files.AppFiles(derive_identity(name, "https://notes.example.com/"),
                                                 "https://notes.example.com/", root / "app.json", root / "shell.json",
                                                 root / "icons")
                        entry = root / "entry.desktop"
                        entry.write_text(app_files.desktop_entry(installation, app, place))
                        key_file = GLib.KeyFile()
                        key_file.load_from_file(str(entry), GLib.KeyFileFlags.NONE)
                        self.assertEqual(key_file.get_string("Desktop Entry", "Name"), name)
                        self.assertEqual(key_file.get_string("Desktop Entry", "Icon"), app.identity.app_id)
                        _, argv = GLib.shell_parse_argv(key_file.get_string("Desktop Entry", "Exec"))
                        self.assertEqual([arg.replace("%%", "%") for arg in argv],
                                         [f"{place}/bin/{app.identity.executable}"])


class RemoveTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root)
        self.config = self.root / "config"
        self.prefix = self.root / "prefix"
        environment = {"XDG_CONFIG_HOME": str(self.config), "XDG_DATA_HOME": str(self.root / "data")}
        patched = unittest.mock.patch.dict(os.environ, environment)
        patched.start()
        self.addCleanup(patched.stop)

    def test_nothing_to_remove_is_not_installed(self):
        with self.assertRaises(errors.NotInstalled) as caught:
            made_apps.remove_app("My Notes", self.prefix, purge=True)
        self.assertEqual(str(caught.exception),
                         f"no app named \"My Notes\" (org.trellin.app.MyNotes) is installed in {self.prefix}")
        self.assertEqual(caught.exception.exit_status, 1)

    def test_purge_deletes_the_data_directories_but_never_through_a_link(self):
        elsewhere = self.root / "elsewhere"
        (elsewhere / "keep").mkdir(parents=True)
        (self.config / "TrellinMyNotes" / "cookies").mkdir(parents=True)
        (self.config / "org.trellin.app.MyNotes").symlink_to(elsewhere)
        (self.prefix / "bin").mkdir(parents=True)
        (self.prefix / "bin" / "trellin-my-notes").write_text("")
        made_apps.remember_app(Identity("My Notes", "TrellinMyNotes", "org.trellin.app.MyNotes"),
                               self.prefix / "bin" / "trellin-my-notes")

        removal = made_apps.remove_app("My Notes", self.prefix, purge=True)
        self.assertEqual(removal.removed, [self.prefix / "bin" / "trellin-my-notes"])
        self.assertEqual(removal.purged, [self.config / "TrellinMyNotes"])
        self.assertTrue((elsewhere / "keep").is_dir())
        self.assertEqual(list(made_apps.made_apps_dir().iterdir()), [], "--refresh forgets it")


class CommandLineTest(unittest.TestCase):
    def test_every_failure_is_one_line_with_its_exit_status(self):
        def fail(error):
            raise error
        cases = [
            (errors.BadInput("the name is empty"), 2, "tool: the name is empty\n"),
            (errors.IconError("trellin-icon-image failed: no"), 1, "tool: trellin-icon-image failed: no\n"),
            (PermissionError(13, "Permission denied", "/usr/bin/x"), 1,
             "tool: [Errno 13] Permission denied: '/usr/bin/x'\n"),
            (KeyError("icon_sizes"), 1, "tool: unexpected failure (KeyError): 'icon_sizes'\n"),
        ]
        for error, status, printed in cases:
            with self.subTest(type(error).__name__):
                stderr = io.StringIO()
                with contextlib.redirect_stderr(stderr):
                    self.assertEqual(guarded(Messages("tool"), lambda: fail(error)), status)
                self.assertEqual(stderr.getvalue(), printed)


class SafeTextTest(unittest.TestCase):
    CASES = [
        # (outside text, as made safe)
        ("My Notes", "My Notes"),
        ("Lone \ud800 high, \udc00 low", "Lone \ufffd high, \ufffd low"),
        ("\ufffe\uffff\ufdd0\ufdef\U0001fffe\U0010ffff", "\ufffd" * 6),
        ("\x00\t\n\r\x1b\x7f\x85\x9f", "\ufffd" * 8),
        ("line\u2028para\u2029", "line\ufffdpara\ufffd"),
        ("\u202eevil\u202c \u2066isolate\u2069", "\ufffdevil\ufffd \ufffdisolate\ufffd"),
        # What is text stays, however rare: letters of every plane, joiners, marks, private use.
        ("笔记 \U0001f600 e\u0301 \u200d\u200e \ue000 \ufffd \ufeff",
         "笔记 \U0001f600 e\u0301 \u200d\u200e \ue000 \ufffd \ufeff"),
    ]

    def test_what_no_file_can_hold_becomes_the_replacement_character(self):
        for given, safe in self.CASES:
            with self.subTest(given=given):
                self.assertEqual(text.safe_text(given), safe)
                self.assertEqual(text.is_safe(given), given == safe)
                safe.encode("utf-8")

    def test_each_file_format_reads_back_the_safe_text(self):
        for given, safe in [*self.CASES, ('<a href="x">&amp;</a> \\n\\s', '<a href="x">&amp;</a> \\n\\s'),
                            (" leading", " leading")]:
            with self.subTest(given=given):
                element = ElementTree.fromstring(f'<name a="{app_files.xml_text(given)}">{app_files.xml_text(given)}'
                                                 f"</name>".encode("utf-8"))
                self.assertEqual((element.text, element.get("a")), (safe, safe))
                self.assertEqual(json.loads(f'"{app_files.json_text(given)}"'), safe)
                key_file = GLib.KeyFile()
                entry = f"[Desktop Entry]\nName={app_files.desktop_text(given)}\n"
                key_file.load_from_data(entry, len(entry.encode("utf-8")), GLib.KeyFileFlags.NONE)
                self.assertEqual(key_file.get_string("Desktop Entry", "Name"), safe)

    def test_a_path_no_desktop_entry_can_name_is_refused(self):
        for path in ("/home/a\nExec=/bin/evil", "/home/\udcff/x", "/home/tab\there"):
            with self.subTest(path=path), self.assertRaises(errors.InstallError) as caught:
                app_files.desktop_exec(path)
            self.assertIn("cannot be named in a desktop entry", str(caught.exception))
            self.assertNotIn("\n", str(caught.exception))

    def test_every_failure_message_is_one_line_of_safe_text(self):
        cases = [
            (errors.IconError("trellin-icon-image failed: line one\n\n  line two\n"),
             "trellin-icon-image failed: line one; line two"),
            (errors.BadInput('the URL "http://x/\udcff" is bad'), 'the URL "http://x/\ufffd" is bad'),
            (errors.InstalledByPackage("by\rthe package", "p"), "by; the package"),
            (OSError(28, "No space left on device"), "[Errno 28] No space left on device"),
            (UnicodeEncodeError("utf-8", "\ud800", 0, 1, "surrogates not allowed"),
             "unexpected failure (UnicodeEncodeError): 'utf-8' codec can't encode character '\\ud800' in "
             "position 0: surrogates not allowed"),
            (KeyError("a\nb"), "unexpected failure (KeyError): 'a\\nb'"),
        ]
        for error, shown in cases:
            with self.subTest(type(error).__name__):
                self.assertEqual(errors.describe_failure(error), shown)


class PageScanTest(unittest.TestCase):
    def test_the_title_and_links_are_read_as_browsers_read_them(self):
        cases = [
            ("<title>A &amp; B</title><title>Second</title>", "A & B", []),
            ("<TITLE>Upper</TITLE><LINK REL=Icon HREF='/a&amp;b.png' SIZES=32x32 rel=other>", "Upper",
             [(["icon"], "/a&b.png", "32x32")]),
            ('<link rel="icon" href="a>b.png"><link rel=icon href=c.png/>', None,
             [(["icon"], "a>b.png", ""), (["icon"], "c.png/", "")]),
            ("<script>'<link rel=icon href=no.png>'</script><style><link rel=icon href=no2></style>"
             "<!-- <link rel=icon href=no3> --><link rel=manifest href=m.json>", None,
             [(["manifest"], "m.json", "")]),
            ('<a title="<title>no</title>"><title>Yes</title>', "Yes", []),
            ("<link href=no-rel.png><link rel=icon>", None, [([], "no-rel.png", "")]),
            # What is never closed ends the page there, as it would in a browser.
            ("<title>" + "<" * 1000, "<" * 1000, []),
            ("<title>T</title>" + "<" * 1000 + '<link rel=icon href="x.png', "T", []),
            ("<title>T</title><!-- <link rel=icon href=x.png>", "T", []),
            ("<title>T</title>" + "<a b=" * 1000, "T", []),
        ]
        for page, title, links in cases:
            with self.subTest(page=page[:60]):
                self.assertEqual(site.page_links(page), (title, links))

    def test_a_hostile_page_of_the_largest_size_is_read_whole(self):
        size = site.FETCH_LIMITS["page"]
        for filler in ("<", "<a", "<!-", "</", "<a b='x' ", "<link rel=icon href=", "<title>"):
            page = "<title>Found</title>" + filler * ((size - 64) // len(filler)) + "<link rel=icon href=last.png>"
            with self.subTest(filler=filler):
                title, _ = site.page_links(page)
                self.assertEqual(title, "Found")


class SlowHandler(http.server.BaseHTTPRequestHandler):
    """Headers at once, then a byte every 0.2 s: each read finishes well within any limit."""

    def do_GET(self):
        body = b"<title>Slow</title>" * 20
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            for byte in body:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(0.2)
        except OSError:
            pass

    def log_message(self, *args):
        pass


class DeadlineTest(unittest.TestCase):
    def setUp(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SlowHandler)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.url = f"http://127.0.0.1:{server.server_port}/page"
        for name, value in (("FETCH_TIMEOUT", 1), ("RUN_TIMEOUT", 1.5)):
            patch = unittest.mock.patch.object(site, name, value)
            patch.start()
            self.addCleanup(patch.stop)

    def test_a_slow_address_is_cut_short_by_its_own_limit_and_then_the_readings(self):
        reading = site.Deadline()
        cases = [
            (reading, "is too slow: it did not send its page within 1 s"),
            (reading, "is too slow: reading the site took longer than 1.5 s in all"),
            (reading, "is not fetched: reading the site has taken its 1.5 s"),
            (None, "is too slow: it did not send its page within 1 s"),
        ]
        for deadline, reason in cases:
            with self.subTest(reason), self.assertRaises(errors.SiteTooSlow) as caught:
                site.fetch(self.url, "page", deadline)
            self.assertEqual(str(caught.exception), f"{self.url} {reason}")

    def test_a_server_that_never_answers_is_cut_short_too(self):
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen()  # accepted by the kernel, never answered
        url = f"http://127.0.0.1:{listener.getsockname()[1]}/"
        with self.assertRaises(errors.SiteTooSlow) as caught:
            site.fetch(url, "manifest")
        self.assertEqual(str(caught.exception), f"{url} is too slow: it did not send its manifest within 1 s")

    def test_the_site_reading_says_which_address_was_too_slow(self):
        notes = []
        self.assertEqual(site.read_site(self.url, notes.append), site.Site())
        self.assertEqual(notes, [f"the page cannot be read, so the name and icon come from elsewhere: {self.url} "
                                 f"is too slow: it did not send its page within 1 s"])


class TakeOverTest(unittest.TestCase):
    def setUp(self):
        root = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        patch = unittest.mock.patch.dict(os.environ, {"XDG_DATA_HOME": str(root / "data")})
        patch.start()
        self.addCleanup(patch.stop)
        self.prefix = root / "prefix"
        self.identity = derive_identity("My Notes", "")

    def remember(self, **note):
        path = made_apps.made_apps_dir() / f"{self.identity.app_id}.json"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(json.dumps({"name": "My Notes", "executable": str(self.prefix / "bin" / "x"), **note}))

    def install_metainfo(self, url):
        path = self.prefix / "share" / "metainfo" / f"{self.identity.app_id}.metainfo.xml"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(f'<component><url type="homepage">{app_files.xml_text(url)}</url></component>')

    def test_only_an_app_made_for_another_host_is_refused(self):
        cases = [
            # (what is known of the app of that name, the new address, the site it is refused for)
            ({}, None, "https://b.example/", None),
            ({"url": "https://a.example/notes"}, None, "https://a.example/other?x", None),
            ({"url": "http://a.example/"}, None, "https://A.example:8443/", None),
            ({"url": "https://a.example/"}, None, "https://b.example/", "https://a.example/"),
            ({"url": "https://a.example/"}, None, "https://sub.a.example/", "https://a.example/"),
            ({}, "https://a.example/?a=1&b=2", "https://b.example/", "https://a.example/?a=1&b=2"),
            (None, "https://a.example/", "https://b.example/", "https://a.example/"),
            (None, "https://a.example/", "https://a.example/x", None),
            ({"url": "https://c.example/"}, "https://a.example/", "https://a.example/", "https://c.example/"),
        ]
        for note, metainfo, url, refused_for in cases:
            with self.subTest(note=note, metainfo=metainfo, url=url):
                shutil.rmtree(self.prefix, ignore_errors=True)
                shutil.rmtree(made_apps.made_apps_dir(), ignore_errors=True)
                if note is not None:
                    self.remember(**note)
                if metainfo:
                    self.install_metainfo(metainfo)
                if refused_for is None:
                    made_apps.check_not_taken(self.identity, url, self.prefix)
                    continue
                with self.assertRaises(errors.NameTaken) as caught:
                    made_apps.check_not_taken(self.identity, url, self.prefix)
                self.assertEqual(caught.exception.exit_status, 2)
                self.assertIn(f'"My Notes" is already the app for {refused_for}, and the new one would take over '
                              f"its data; to keep both, give this app another NAME", str(caught.exception))
                self.assertIn("to replace that app, add --replace", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
