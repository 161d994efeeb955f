"""Page shortcuts with real key presses: the window's zoom (steps and bounds, kept per site by the
app across reloads and restarts, a zoom the page scripts once kept in the page's storage taken
over once, a full-window layout that still fits), reload, and the configuration switch that turns
the shortcuts off."""

import sys
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import PORT, Session, wait_until  # noqa: E402


class ZoomPage:
    """The app showing zoom.html, after the page stored `seed` as its zoom the old way ("" clears it)."""

    def __init__(self, session, app_name, seed):
        self.session = session
        self.session.server.clear_reports()
        self.session.server.start_page = ("/scripts/zoom.html" if seed is None
                                          else "/scripts/zoom.html?seed=" + urllib.parse.quote(seed))
        self.app = session.launch(app_name)
        self.app.wait_window()
        self.loaded = self.wait_loads(1)

    def reports(self, event, key=None):
        return [r for r in self.session.server.reports("zoom") if r["event"] == event and (key is None or r["key"] == key)]

    def wait_loads(self, count, timeout=90):
        return wait_until(lambda: len(self.reports("load")) >= count and self.reports("load")[count - 1],
                          timeout=timeout, what=f"page load {count}")

    def press(self, combination, key, times=1):
        """Presses the combination ("ctrl+shift+equal") with its modifiers held until the key is
        released, `times` times, each once the page has reported the one before, and returns the
        zoom states the page saw just after each release of key."""
        *modifiers, keysym = combination.split("+")
        sequence = [word for modifier in modifiers for word in ("keydown", modifier)]
        sequence += ["key", keysym]
        sequence += [word for modifier in reversed(modifiers) for word in ("keyup", modifier)]
        return [state for _ in range(times) for state in self._record_releases(key, 1, lambda: self.app.xdotool(*sequence))]

    def press_to_reload(self):
        """Ctrl+R without waiting for the page's report of the release: the reload it starts
        may cancel that report."""
        self.app.focus()
        self.app.xdotool("keydown", "ctrl", "key", "r", "keyup", "ctrl")

    def press_releasing_modifiers_first(self, combination, key):
        """xdotool's own "key" lets the modifiers go before the key."""
        return self._record_releases(key, 1, lambda: self.app.xdotool("key", combination))

    def _record_releases(self, key, times, send):
        before = len(self.reports("keyup", key))
        self.app.focus()
        for _ in range(times):
            send()
        return wait_until(lambda: len(self.reports("keyup", key)) >= before + times
                          and self.reports("keyup", key)[before:before + times],
                          timeout=60, what=f"{times} releases of {key!r}")

    def stop(self):
        self.app.stop()


def zooms(states):
    return [state["zoom"] for state in states]


class ZoomShortcutTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)

    def open(self, seed, app_name="scripts"):
        page = ZoomPage(self.session, app_name, seed)
        self.addCleanup(page.stop)
        return page

    def test_zoom_steps_stop_at_the_bounds_and_survive_a_reload(self):
        page = self.open("")
        self.assertEqual((page.loaded["zoom"], page.loaded["stored"]), ("100%", None))

        ins = page.press("ctrl+equal", "=", times=11)
        self.assertEqual(zooms(ins), [f"{z}%" for z in range(110, 201, 10)] + ["200%"])
        outs = page.press("ctrl+minus", "-", times=18)
        self.assertEqual(zooms(outs), [f"{z}%" for z in range(190, 29, -10)] + ["30%"])
        # The engine's zoom: a full-window layout still fits the window at every level.
        self.assertTrue(all(state["fits"] for state in ins + outs))
        self.assertEqual({state["stored"] for state in ins + outs}, {None}, "nothing in the page's storage")

        page.press_to_reload()
        reloaded = page.wait_loads(2)
        self.assertEqual(reloaded["zoom"], "30%")

        reset = page.press("ctrl+0", "0")
        self.assertEqual(reset[0]["zoom"], "100%")

    def test_the_zoom_is_kept_for_the_site_across_restarts(self):
        page = self.open("")
        self.assertEqual(zooms(page.press("ctrl+equal", "=", times=2)), ["110%", "120%"])
        page.app.close_request()
        self.assertEqual(page.app.wait(), 0)
        kept = (self.session.home.config / "TrellinE2escripts" / "zoom-levels").read_text()
        self.assertEqual(kept, f"http://127.0.0.1:{PORT} 120\n")
        again = self.open(None)
        self.assertEqual(again.loaded["zoom"], "120%")

    def test_a_zoom_the_page_kept_itself_is_taken_over_once_and_stepped_from(self):
        cases = [
            ("250%", "ctrl+equal", "=", "200%"),
            ("250%", "ctrl+minus", "-", "240%"),
            ("105%", "ctrl+equal", "=", "115%"),
            ("105%", "ctrl+shift+equal", "+", "115%"),
        ]
        for seed, combination, key, stepped in cases:
            with self.subTest(seed=seed, key=key):
                (self.session.home.config / "TrellinE2escripts" / "zoom-levels").unlink(missing_ok=True)
                page = self.open(seed)
                self.assertEqual(page.loaded["zoom"], seed)
                state = page.press(combination, key)[0]
                self.assertEqual((state["zoom"], state["stored"]), (stepped, None))
                page.stop()

    def test_shortcuts_can_be_disabled_but_the_kept_zoom_is_restored(self):
        page = self.open("150%", app_name="scripts_alt")
        self.assertEqual(page.loaded["zoom"], "150%")
        for combination, key in (("ctrl+equal", "="), ("ctrl+minus", "-"), ("ctrl+0", "0")):
            with self.subTest(key=key):
                state = page.press(combination, key)[0]
                self.assertEqual(state["zoom"], "150%")
        page.press("ctrl+r", "r")
        # A reload shows within a second or two; ten without one is enough to call it absent.
        with self.assertRaises(TimeoutError):
            page.wait_loads(2, timeout=10)

    def test_the_press_acts_whichever_key_is_released_first(self):
        page = self.open("")
        state = page.press_releasing_modifiers_first("ctrl+equal", "=")[0]
        self.assertEqual(state["zoom"], "110%")


if __name__ == "__main__":
    unittest.main(verbosity=2)
