"""The install tree and the Debian package: executable, desktop entry, icons and metainfo."""

import os
import re
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

BUILD_DIR = Path(os.environ.get("TRELLIN_BUILD_DIR", "."))
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def cache_value(build_dir, name):
    text = (Path(build_dir) / "CMakeCache.txt").read_text()
    return re.search(rf"^{name}:[A-Z]+=(.*)$", text, re.MULTILINE).group(1)


def install(build_dir, prefix):
    subprocess.run(["cmake", "--install", str(build_dir), "--prefix", str(prefix)],
                   check=True, capture_output=True, text=True)


def png_size(path):
    header = Path(path).read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", header[16:24])


def exec_argv(entry, group="Desktop Entry"):
    """The command line of a desktop entry (or one of its actions) as a launcher runs it: the key
    file's own escapes, then the quoting rules of the Exec key, then "%%" as a literal "%"."""
    key_file = GLib.KeyFile()
    key_file.load_from_file(str(entry), GLib.KeyFileFlags.NONE)
    _, argv = GLib.shell_parse_argv(key_file.get_string(group, "Exec"))
    return [arg.replace("%%", "%") for arg in argv]


def check_installed_app(test, prefix, app_id, executable, name, runs_from=None):
    """Checks everything an install into prefix must hold for the app; runs_from is where the
    files will finally live when that is not prefix (a package's tree). Returns the desktop
    entry's key file."""
    prefix = Path(prefix)
    binary = prefix / "bin" / executable
    test.assertTrue(os.access(binary, os.X_OK), f"{binary} is not an executable")

    entry = prefix / "share/applications" / f"{app_id}.desktop"
    result = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    test.assertEqual(result.returncode, 0, result.stdout + result.stderr)
    test.assertNotIn("error", (result.stdout + result.stderr).lower())
    key_file = GLib.KeyFile()
    key_file.load_from_file(str(entry), GLib.KeyFileFlags.NONE)
    get = lambda key: key_file.get_string("Desktop Entry", key)  # noqa: E731
    test.assertEqual(get("Name"), name)
    test.assertTrue(get("Comment"))
    test.assertEqual(get("Icon"), app_id)
    test.assertEqual(get("StartupWMClass"), app_id)
    test.assertTrue(key_file.get_boolean("Desktop Entry", "StartupNotify"))
    test.assertIn("Network", key_file.get_string_list("Desktop Entry", "Categories"))
    test.assertEqual(exec_argv(entry), [str(Path(runs_from or prefix) / "bin" / executable)])
    # Show starts the app (a running one comes forward); Quit reaches a running one's action.
    test.assertEqual(key_file.get_string_list("Desktop Entry", "Actions"), ["show-window", "quit"])
    test.assertEqual(key_file.get_string("Desktop Action show-window", "Name"), "Show")
    test.assertEqual(exec_argv(entry, "Desktop Action show-window"), exec_argv(entry))
    test.assertEqual(key_file.get_string("Desktop Action quit", "Name"), "Quit")
    test.assertEqual(exec_argv(entry, "Desktop Action quit"), ["gapplication", "action", app_id, "quit"])

    metainfo = prefix / "share/metainfo" / f"{app_id}.metainfo.xml"
    result = subprocess.run(["appstreamcli", "validate", "--no-net", str(metainfo)], capture_output=True, text=True)
    test.assertEqual(result.returncode, 0, result.stdout + result.stderr)
    component = ElementTree.parse(metainfo).getroot()
    test.assertEqual(component.findtext("id"), app_id)
    test.assertEqual(component.findtext("name"), name)
    test.assertEqual(component.findtext("launchable"), f"{app_id}.desktop")

    for size in ICON_SIZES:
        icon = prefix / f"share/icons/hicolor/{size}x{size}/apps/{app_id}.png"
        test.assertTrue(icon.is_file(), f"no {size}x{size} icon")
        test.assertEqual(png_size(icon), (size, size))
    return key_file


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.app_id = cache_value(BUILD_DIR, "TRELLIN_APP_ID")
        self.product = cache_value(BUILD_DIR, "TRELLIN_PRODUCT_NAME")
        self.executable = re.sub(r"([a-z0-9])([A-Z])", r"\1-\2", self.product).lower()

    def test_install_tree_holds_a_valid_desktop_application(self):
        # Exec must still name the installed file when the prefix holds characters that the
        # desktop entry's command line treats specially.
        for prefix_name in ("plain", "with space", "with $dollar 'quote' \"double\" `tick` 100%"):
            with self.subTest(prefix=prefix_name), tempfile.TemporaryDirectory() as root:
                prefix = Path(root) / prefix_name
                install(BUILD_DIR, prefix)
                check_installed_app(self, prefix, self.app_id, self.executable,
                                    cache_value(BUILD_DIR, "TRELLIN_DISPLAY_NAME"))

    def test_debian_package_declares_its_libraries_and_installs_cleanly(self):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["cpack", "-G", "DEB", "--config", str(BUILD_DIR / "CPackConfig.cmake"), "-B", root],
                           check=True, capture_output=True, text=True)
            packages = list(Path(root).glob("*.deb"))
            self.assertEqual([p.name for p in packages], [f"{self.executable}_1.0.0_amd64.deb"])
            package = packages[0]
            field = lambda name: subprocess.run(  # noqa: E731
                ["dpkg-deb", "--field", str(package), name], check=True, capture_output=True, text=True).stdout
            depends = field("Depends")
            for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libc6", "libglib2.0-bin"):
                self.assertRegex(depends, rf"(^|, ){re.escape(library)}\b", depends)
            self.assertIn("libayatana-appindicator3-1", field("Recommends"))

            unpacked = Path(root) / "unpacked"
            subprocess.run(["dpkg-deb", "--extract", str(package), str(unpacked)], check=True)
            check_installed_app(self, unpacked / "usr", self.app_id, self.executable,
                                cache_value(BUILD_DIR, "TRELLIN_DISPLAY_NAME"), runs_from="/usr")

            # dpkg's own check of the package and its dependencies on this system; it changes
            # nothing, but only the superuser may ask.
            if os.geteuid() == 0:
                result = subprocess.run(["dpkg", "--dry-run", "--install", str(package)],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
