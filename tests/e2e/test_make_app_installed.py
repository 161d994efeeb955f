"""trellin-make-app from an install tree: an app from the installed executable with no compiler in
reach, that runs with its own identity, data and menu entry; and the record that makes it one."""

import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
import test_install
from harness import ORIGIN, Session
from test_make_app import BAD_INPUT, GREEN, serve_site, site_with_manifest, write_png

BUILD_DIR = Path(os.environ.get("TRELLIN_BUILD_DIR", "."))
# What making an app must never need: compilers, linkers and build tools.
BUILD_TOOLS = ("cc", "c++", "gcc", "g++", "clang", "clang++", "clang-16", "clang++-16", "ld", "cmake", "ninja",
               "make", "cpack")
# All that trellin-make-app itself runs besides Trellin's own tools: the interpreter, and dpkg for --deb.
ALLOWED_TOOLS = ("python3", "dpkg", "dpkg-deb", "dpkg-query", "tar")
MARKER = b"TrellinAppRecord"
HEADER = 56


def record_offset(executable):
    """Where the written record starts in an executable: its marker followed by format version 1."""
    data = Path(executable).read_bytes()
    offset = data.find(MARKER + struct.pack("<I", 1))
    assert offset >= 0, f"no record in {executable}"
    return offset


def read_record(tools, executable, directory):
    directory.mkdir(parents=True)
    subprocess.run([tools / "trellin-record", "extract", executable, directory], check=True, capture_output=True)
    return {path.name: path.read_bytes() for path in sorted(directory.iterdir())}


def tiny_elf(space):
    """An ELF64 file whose only sections are the names and a record space of these bytes."""
    names = b"\0.shstrtab\0.trellin_record\0"
    table = 0x40 + len(names) + len(space)
    header = bytearray(0x40)
    header[:7] = b"\x7fELF\x02\x01\x01"
    struct.pack_into("<Q", header, 0x28, table)  # where the section table is
    struct.pack_into("<HHH", header, 0x3a, 0x40, 3, 1)  # its entry size, entries, the names' index
    sections = bytearray(3 * 0x40)
    struct.pack_into("<I", sections, 0x40, 1)
    struct.pack_into("<QQ", sections, 0x40 + 0x18, 0x40, len(names))
    struct.pack_into("<I", sections, 0x80, 11)
    struct.pack_into("<QQ", sections, 0x80 + 0x18, 0x40 + len(names), len(space))
    return bytes(header) + names + space + bytes(sections)


class InstalledMakeAppTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="trellin-make-app-"))
        cls.install = cls.root / "install"
        test_install.install(BUILD_DIR, cls.install)
        cls.tools = cls.install / "lib" / "trellin"
        # A PATH that holds only what trellin-make-app may run, checked rather than assumed.
        cls.path = cls.root / "path"
        cls.path.mkdir()
        for tool in ALLOWED_TOOLS:
            (cls.path / tool).symlink_to(shutil.which(tool))
        for tool in BUILD_TOOLS:
            assert shutil.which(tool, path=str(cls.path)) is None, tool

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def make_app(self, *args, env, install=None):
        command = [(install or self.install) / "bin" / "trellin-make-app", *map(str, args)]
        return subprocess.run(command, capture_output=True, text=True, env={**env, "PATH": str(self.path)})

    def test_bad_input_is_refused_before_anything_is_written(self):
        with tempfile.TemporaryDirectory() as root:
            env = {**os.environ, "HOME": root}
            for args, message in BAD_INPUT:
                with self.subTest(args=args):
                    result = self.make_app(*args, "--prefix", Path(root) / "prefix", env=env)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertTrue(result.stderr.startswith("trellin-make-app: "), result.stderr)
                    self.assertEqual(os.listdir(root), [])
            result = self.make_app(f"{ORIGIN}/", "Notes", "--shortcut", "Ctrl+Shift+Hyper", env=env)
            self.assertEqual(result.returncode, 2)
            self.assertIn('the shortcut "Ctrl+Shift+Hyper" cannot be used: unknown key', result.stderr)

    def test_an_app_from_the_url_alone_runs_with_its_own_identity_data_and_menu_entry(self):
        app_id, product, executable = "org.trellin.app.ManifestNotes", "TrellinManifestNotes", "trellin-manifest-notes"
        with Session(bus=True) as s:
            report = b"<script src=/harness.js></script><script>report('loaded', location.href)</script>"
            serve_site(s.server, site_with_manifest(extra=report))
            result = self.make_app(f"{ORIGIN}/site/", "--tray", "off", "--sign-in-host", "ID.Example.com", env=s.env())
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn('trellin-make-app: the app\'s name is "Manifest Notes"', result.stderr)
            self.assertIn(f"the icon is the manifest's icon, {ORIGIN}/site/icon-512.png", result.stderr)

            prefix = s.home.path / ".local"
            test_install.check_installed_app(self, prefix, app_id, executable, "Manifest Notes")
            record = read_record(self.tools, prefix / "bin" / executable, s.home.root / "record")
            self.assertEqual(record["app-id"].decode(), app_id)
            self.assertIn(f'"name": "{product}"', record["shell.json"].decode())
            self.assertEqual(json.loads(record["shell.json"])["pages"], {"sign_in_hosts": ["id.example.com"]})
            self.assertIn(f'"url": "{ORIGIN}/site/"', record["app.json"].decode())
            middle = (64 * 128 + 64) * 4
            self.assertEqual(tuple(record["icon-128.rgba"][middle:middle + 4]), GREEN)
            # A copy of the installed executable: only its record space differs.
            made, base = (prefix / "bin" / executable).read_bytes(), (self.install / "bin" / "trellin").read_bytes()
            self.assertEqual(len(made), len(base))
            differing = [i for i in range(0, len(made), 4096) if made[i:i + 4096] != base[i:i + 4096]]
            self.assertLessEqual(differing[-1] - differing[0], 512 * 1024)

            # The application menu finds it by its identifier, as a desktop would.
            menu = subprocess.run(
                ["/usr/bin/python3", "-c", "import gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio;"
                 f"info = Gio.DesktopAppInfo.new('{app_id}.desktop'); print(info.get_name(), info.get_executable())"],
                capture_output=True, text=True, env=s.env())
            self.assertEqual(menu.stdout.strip(), f"Manifest Notes {prefix / 'bin' / executable}", menu.stderr)

            launch = s.home.root / "launch"
            launch.mkdir()
            (launch / "trellin-e2e-made").symlink_to(test_install.exec_argv(
                prefix / "share/applications" / f"{app_id}.desktop")[0])
            harness.BIN_DIR = launch
            app = s.launch("made")
            app.wait_window()
            self.assertEqual(s.server.wait_report("loaded"), f"{ORIGIN}/site/")
            # The engine's own user agent, not a borrowed browser's: sites that branch on it take
            # the engine's path.
            agents = {r["headers"].get("User-Agent") for r in s.server.requests if r["path"] == "/site/"}
            agents.discard("make-app (Trellin)")
            self.assertEqual(len(agents), 1, agents)
            agent = agents.pop()
            self.assertIn("AppleWebKit", agent)
            self.assertNotIn("Chrome", agent)
            self.assertIn(f'WM_CLASS(STRING) = "{app_id}", "{app_id}"', app.xprop("WM_CLASS"))
            # Its own identifier on the session bus, with its own actions.
            subprocess.run(["gapplication", "action", app_id, "quit"], check=True, env=s.env())
            self.assertEqual(app.wait(), 0)
            self.assertTrue((s.home.config / product).is_dir())
            self.assertTrue((s.home.config / app_id / ".window-state").is_file())
            self.assertFalse((s.home.config / "Trellin").exists())

            # Removing it takes its files and keeps its data unless purged.
            result = self.make_app("--remove", "Manifest Notes", env=s.env())
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertFalse((prefix / "bin" / executable).exists())
            self.assertTrue((s.home.config / product).is_dir())
            result = self.make_app("--remove", "Manifest Notes", "--purge", env=s.env())
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertFalse((s.home.config / product).exists())

    def test_a_package_and_a_refresh_after_an_update(self):
        with tempfile.TemporaryDirectory() as root:
            root = Path(root)
            install = root / "install"
            shutil.copytree(self.install, install, symlinks=True)
            env = {**os.environ, "HOME": str(root / "home"), "XDG_DATA_HOME": str(root / "home/.local/share")}
            picture = root / "picture.png"
            write_png(picture, 8, 8, (255, 0, 0, 255))

            result = self.make_app(f"{ORIGIN}/", "Desk Notes", "--icon", picture, "--deb", "--output", root / "out",
                                   env=env, install=install)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertFalse((root / "home/.local/bin").exists(), "--deb alone installs nothing")
            packages = list((root / "out").glob("*.deb"))
            self.assertEqual([p.name for p in packages], ["trellin-desk-notes_1.0.0_amd64.deb"])
            unpacked = root / "unpacked"
            subprocess.run(["dpkg-deb", "-x", packages[0], unpacked], check=True)
            test_install.check_installed_app(self, unpacked / "usr", "org.trellin.app.DeskNotes", "trellin-desk-notes",
                                             "Desk Notes", runs_from="/usr")

            result = self.make_app(f"{ORIGIN}/", "Desk Notes", "--icon", picture, env=env, install=install)
            self.assertEqual(result.returncode, 0, result.stderr)
            made = root / "home/.local/bin/trellin-desk-notes"
            before = read_record(self.tools, made, root / "before")
            # An update of Trellin: the installed executable changes (here: bytes appended).
            trellin = install / "bin" / "trellin"
            trellin.write_bytes(trellin.read_bytes() + b"update")
            result = self.make_app("--refresh", env=env, install=install)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(f'refreshed "Desk Notes" ({made})', result.stdout)
            self.assertEqual(made.stat().st_size, trellin.stat().st_size)
            self.assertTrue(made.read_bytes().endswith(b"update"))
            self.assertEqual(read_record(self.tools, made, root / "after"), before)

            # An executable whose record space cannot hold the record is refused, and left alone.
            small = root / "small"
            small.write_bytes(tiny_elf(MARKER + bytes(48)))
            result = subprocess.run([self.tools / "trellin-record", "write", small, root / "out-small",
                                     "--record-of", made], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("has a record space of 64 bytes, too small for this record of", result.stderr)
            self.assertEqual(sorted(p.name for p in root.iterdir() if p.name.startswith((".out", "out-"))), [])

    def test_a_bad_record_stops_the_program_with_one_line(self):
        source = BUILD_DIR / "tests" / "e2e" / "trellin-e2e-main"
        offset = record_offset(source)
        cases = [
            ("damaged", lambda data: data.__setitem__(offset + HEADER + 4, data[offset + HEADER + 4] ^ 1),
             "Failed to read the app record: it is damaged (its digest does not match its contents)"),
            ("another version", lambda data: struct.pack_into("<I", data, offset + 16, 2),
             "Failed to read the app record: it is of another version (2; this program reads 1)"),
            ("too long", lambda data: struct.pack_into("<I", data, offset + 20, 0x7fffffff),
             "Failed to read the app record: it is too long (2147483647 bytes; the space holds"),
            ("unwritten", lambda data: data.__setitem__(slice(offset + 16, offset + 20), bytes(4)),
             "Failed to read the app record: the executable holds none"),
        ]
        for what, change, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                data = bytearray(source.read_bytes())
                change(data)
                broken = Path(root) / "trellin-e2e-broken"
                broken.write_bytes(data)
                broken.chmod(0o755)
                harness.BIN_DIR = Path(root)
                with Session(server=False) as s:
                    app = s.launch("broken")
                    self.assertEqual(app.wait(60), 1)
                    lines = [line for line in app.stderr.splitlines() if line.strip()]
                    self.assertTrue(lines and lines[-1].startswith(message), lines)


if __name__ == "__main__":
    unittest.main()
