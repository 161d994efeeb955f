"""The window of trellin-make-app, for making an app without a terminal.

It asks for what the command line takes (the address, a name, the window's size, the tray, a
shortcut and starting at login), shows the name and icon the site gives as the app will carry
them and what its manifest brings (shortcuts, the links and files the app opens), and makes the app
with the trellin_make_app module's own steps, installed for this user into ~/.local as the
command line does. Reading the site and making the app run on worker threads, and their results
reach the main loop through GLib.idle_add; the window only ever waits on the main loop. The notes
that the command line prints are shown in the window instead.
"""

import shutil
import tempfile
import threading
from dataclasses import dataclass
from pathlib import Path

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
gi.require_version("Pango", "1.0")
from gi.repository import GdkPixbuf, GLib, Gtk, Pango  # noqa: E402

from trellin_make_app import icons, inputs  # noqa: E402
from trellin_make_app.errors import BadInput, describe_failure  # noqa: E402
from trellin_make_app.installation import Installation  # noqa: E402
from trellin_make_app.make import install_app, prepare_app, site_features  # noqa: E402
from trellin_make_app.site import read_site, site_name  # noqa: E402
from trellin_make_app.text import safe_text  # noqa: E402

APP_ID = "org.trellin.MakeApp"
PROGRAM = "trellin-make-app"
TITLE = "Make an app"
# The window's title tells where it stands, for a window list as much as for the window itself.
TITLE_READ = "Make an app: \u201c{name}\u201d read from the site"
TITLE_MADE = "Made \u201c{name}\u201d"
TITLE_NOT_MADE = "Make an app: not made"
PREVIEW_SIZE = 64


def run_in_worker(work, done):
    """work(report) -> value runs on a thread of its own; done(value, error, notes) then runs on
    the main thread, with what work reported on the way."""
    def body():
        notes = []
        value, error = None, None
        try:
            value = work(notes.append)
        except Exception as caught:  # reported in the window, never lost on a thread
            error = caught
        GLib.idle_add(lambda: done(value, error, notes) and False)
    threading.Thread(target=body, daemon=True).start()


@dataclass(frozen=True)
class SiteReading:
    """What reading the site gave: the name, the picture that becomes the icon (None for the
    drawn one), and the icon at preview size as the app's own icon tool renders it."""

    url: str
    name: str
    picture: Path | None
    preview: Path
    brings: tuple = ()  # what the manifest brings, one line each


def read_site_as_app(installation_prefix, url, work, report):
    """The site's name and icon as the app made from it will have them: the module's own reading,
    choice and checks, then its icon tools, as making the app runs them."""
    installation = Installation(installation_prefix)
    site = read_site(url, report)
    name = site_name(site, url)
    picture = icons.fetch_site_icon(installation, site, work / "site-icons", report)
    icon = work / "icon.rgba"
    if picture:
        icons.import_picture(installation, picture, icon)
    else:
        icons.draw_icon(installation, icon)
    sizes = sorted(installation.icon_sizes)
    size = PREVIEW_SIZE if PREVIEW_SIZE in sizes else sizes[-1]
    icons.render_icons(installation, icon, work / "icons")
    brings = tuple(site_features(site, url, report).describe())
    return SiteReading(url, name, picture, work / "icons" / f"{size}.png", brings)


def make_for_user(installation_prefix, request, report, autostart=False):
    """The app made and installed into ~/.local; gives what the command line would print after
    the notes."""
    installation = Installation(installation_prefix)
    with tempfile.TemporaryDirectory(prefix="trellin-make-app-") as work:
        app = prepare_app(installation, request, Path(work), report)
        installed = install_app(installation, app, Path("~/.local").expanduser().resolve(), autostart, request,
                                report)
    return app.identity, [installed.summary(), app.identity.summary()]


class MakeAppWindow(Gtk.ApplicationWindow):
    def __init__(self, application, installation_prefix):
        super().__init__(application=application, title=TITLE)
        self.installation_prefix = installation_prefix
        self.work = Path(tempfile.mkdtemp(prefix="trellin-make-app-window-"))
        self.readings = 0  # numbers each reading, so that only the latest one is shown
        self.reading = None  # the latest SiteReading for the address as it stands
        self.read_address = None
        self.name_from_site = None
        self.set_default_size(520, -1)
        self.set_border_width(18)
        self.connect("destroy", self.on_destroy)
        self._build()

    def _build(self):
        grid = Gtk.Grid(row_spacing=10, column_spacing=12)
        self.add(grid)
        row = 0

        def field(mnemonic, widget, extra=None):
            nonlocal row
            label = Gtk.Label(label=mnemonic, use_underline=True, xalign=1.0, mnemonic_widget=widget)
            grid.attach(label, 0, row, 1, 1)
            widget.set_hexpand(True)
            grid.attach(widget, 1, row, 1 if extra else 2, 1)
            if extra:
                grid.attach(extra, 2, row, 1, 1)
            row += 1

        self.address = Gtk.Entry(placeholder_text="https://…", input_purpose=Gtk.InputPurpose.URL,
                                 activates_default=False)
        self.address.connect("activate", self.on_address_activate)
        self.address.connect("changed", self.on_address_changed)
        self.address.connect("focus-out-event", self.on_address_focus_out)
        self.read_button = Gtk.Button.new_with_mnemonic("_Read site")
        self.read_button.connect("clicked", self.on_read_clicked)
        field("_Address", self.address, self.read_button)

        self.name = Gtk.Entry(placeholder_text="read from the site")
        self.name.connect("changed", self.on_name_changed)
        field("_Name", self.name)

        # The app as the application menu will show it: its icon and its name.
        preview = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=12)
        self.icon = Gtk.Image(pixel_size=PREVIEW_SIZE)
        self.icon.set_size_request(PREVIEW_SIZE, PREVIEW_SIZE)
        self.icon.set_from_icon_name("application-x-executable", Gtk.IconSize.DIALOG)
        self.menu_name = Gtk.Label(xalign=0.0, ellipsize=Pango.EllipsizeMode.END)
        self.reading_spinner = Gtk.Spinner()
        self.site_note = Gtk.Label(xalign=0.0, wrap=True, selectable=True)
        self.site_note.get_style_context().add_class("dim-label")
        text = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4, valign=Gtk.Align.CENTER)
        text.pack_start(self.menu_name, False, False, 0)
        text.pack_start(self.site_note, False, False, 0)
        preview.pack_start(self.icon, False, False, 0)
        preview.pack_start(text, True, True, 0)
        preview.pack_start(self.reading_spinner, False, False, 0)
        grid.attach(Gtk.Label(label="In the menu", xalign=1.0), 0, row, 1, 1)
        grid.attach(preview, 1, row, 2, 1)
        row += 1

        # What the site's manifest adds to the menu entry and to the files and links the app opens.
        self.brings = Gtk.Label(xalign=0.0, wrap=True, selectable=True)
        # A label passes its mnemonic on to an ancestor; this one takes the focus itself, which
        # selects it, so that the keyboard reaches (and copies) the list too.
        self.brings.connect("mnemonic-activate", lambda label, _cycling: label.grab_focus() or True)
        self.brings_title = Gtk.Label(label="_From the site", use_underline=True, mnemonic_widget=self.brings,
                                      xalign=1.0, yalign=0.0)
        grid.attach(self.brings_title, 0, row, 1, 1)
        grid.attach(self.brings, 1, row, 2, 1)
        row += 1

        self.width = Gtk.SpinButton.new_with_range(1, inputs.MAX_SIZE, 1)
        self.width.set_value(inputs.DEFAULT_WIDTH)
        self.height = Gtk.SpinButton.new_with_range(1, inputs.MAX_SIZE, 1)
        self.height.set_value(inputs.DEFAULT_HEIGHT)
        size = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=8)
        size.pack_start(self.width, False, False, 0)
        size.pack_start(Gtk.Label(label="×"), False, False, 0)
        size.pack_start(self.height, False, False, 0)
        field("Window _size", size)
        # The size's mnemonic reaches its first half.
        grid.get_child_at(0, row - 1).set_mnemonic_widget(self.width)

        self.tray = Gtk.CheckButton.new_with_mnemonic("Show a _tray icon")
        self.tray.set_active(True)
        grid.attach(self.tray, 1, row, 2, 1)
        row += 1

        self.autostart = Gtk.CheckButton.new_with_mnemonic("Start at _login (hidden to the tray when it has one)")
        grid.attach(self.autostart, 1, row, 2, 1)
        row += 1

        self.shortcut = Gtk.Entry(placeholder_text="none, or e.g. Ctrl+Shift+K: shows or hides the window")
        field("Sh_ortcut", self.shortcut)

        where = Gtk.Label(label="The app is installed for you alone, into ~/.local, and appears in your "
                                "application menu.", xalign=0.0, wrap=True)
        where.get_style_context().add_class("dim-label")
        grid.attach(where, 0, row, 3, 1)
        row += 1

        self.make_button = Gtk.Button.new_with_mnemonic("_Make")
        self.make_button.get_style_context().add_class("suggested-action")
        self.make_button.connect("clicked", self.on_make_clicked)
        self.making_spinner = Gtk.Spinner()
        buttons = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=8, halign=Gtk.Align.END)
        buttons.pack_start(self.making_spinner, False, False, 0)
        buttons.pack_start(self.make_button, False, False, 0)
        grid.attach(buttons, 0, row, 3, 1)
        row += 1

        self.result = Gtk.Label(xalign=0.0, wrap=True, selectable=True)
        self.details = Gtk.Label(xalign=0.0, wrap=True, selectable=True)
        self.details.get_style_context().add_class("dim-label")
        grid.attach(self.result, 0, row, 3, 1)
        grid.attach(self.details, 0, row + 1, 3, 1)

        self.address.grab_focus()
        self.show_menu_name()

    # --- reading the site --------------------------------------------------------------------

    def read_site(self, quiet=False):
        """Reads the site at the address on a worker; quiet leaves an address that is not yet
        one alone, for a reading that the user did not ask for in so many words."""
        try:
            url = inputs.check_url(self.address.get_text().strip())
        except BadInput as error:
            if not quiet:
                self.site_note.set_text(str(error))
            return
        self.readings += 1
        number = self.readings
        self.read_address = self.address.get_text()
        work = Path(tempfile.mkdtemp(prefix=f"read-{number}-", dir=self.work))
        self.reading_spinner.start()
        self.site_note.set_text(f"Reading {url} …")
        run_in_worker(lambda report: read_site_as_app(self.installation_prefix, url, work, report),
                      lambda reading, error, notes: self.on_site_read(number, reading, error, notes))

    def on_site_read(self, number, reading, error, notes):
        if number != self.readings:
            return
        self.reading_spinner.stop()
        if error:
            self.site_note.set_text(f"The site gives no name or icon: {describe_failure(error)}")
            return
        self.reading = reading
        if not self.name.get_text().strip() or self.name.get_text() == self.name_from_site:
            self.name_from_site = reading.name
            self.name.set_text(reading.name)
        try:
            self.icon.set_from_pixbuf(GdkPixbuf.Pixbuf.new_from_file(str(reading.preview)))
        except GLib.Error as problem:
            notes.append(f"the icon cannot be shown: {problem.message}")
        self.site_note.set_text("\n".join(notes))
        self.show_brings(reading.brings)
        self.set_title(TITLE_READ.format(name=reading.name))

    def on_read_clicked(self, _button):
        self.read_site()

    def on_address_activate(self, _entry):
        self.read_site()

    def on_address_focus_out(self, _entry, _event):
        if self.address.get_text() != self.read_address:
            self.read_site(quiet=True)
        return False

    def on_address_changed(self, _entry):
        # What was read belongs to the address it was read from.
        self.readings += 1
        self.reading_spinner.stop()
        self.reading = None
        self.read_address = None
        if self.name.get_text() == self.name_from_site:
            self.name.set_text("")
        self.name_from_site = None
        self.icon.set_from_icon_name("application-x-executable", Gtk.IconSize.DIALOG)
        self.site_note.set_text("")
        self.show_brings(())
        self.set_title(TITLE)

    def show_brings(self, lines):
        self.brings.set_text("\n".join(lines))
        # Shown only for a site whose manifest brings something.
        self.brings.set_visible(bool(lines))
        self.brings_title.set_visible(bool(lines))

    def on_name_changed(self, _entry):
        self.show_menu_name()

    def show_menu_name(self):
        name = " ".join(self.name.get_text().split())
        self.menu_name.set_markup(f"<b>{GLib.markup_escape_text(name)}</b>" if name else
                                  "<i>the name the site gives</i>")

    # --- making the app ------------------------------------------------------------------------

    def request(self):
        """The checked request for what the window holds; the site's icon as read, when it was
        read from this address, so that it is not fetched again."""
        name = self.name.get_text() if self.name.get_text().strip() else None
        picture = self.reading.picture if self.reading and self.reading.picture and name is not None else None
        return inputs.check_request(self.address.get_text().strip(), name, str(self.width.get_value_as_int()),
                                    str(self.height.get_value_as_int()), picture, self.tray.get_active(),
                                    self.shortcut.get_text().strip())

    def on_make_clicked(self, _button):
        try:
            request = self.request()
        except BadInput as error:
            self.show_result(False, str(error), [])
            return
        self.make_button.set_sensitive(False)
        self.making_spinner.start()
        self.result.set_text("Making the app …")
        self.details.set_text("")
        autostart = self.autostart.get_active()
        run_in_worker(lambda report: make_for_user(self.installation_prefix, request, report, autostart),
                      self.on_made)

    def on_made(self, made, error, notes):
        self.make_button.set_sensitive(True)
        self.making_spinner.stop()
        if error:
            self.show_result(False, describe_failure(error), notes)
            return
        identity, summary = made
        self.show_result(True, f"\u201c{identity.name}\u201d is made: it is in your application menu.",
                         notes + summary, identity.name)

    def show_result(self, made, message, notes, name=None):
        # Notes quote addresses from the site, which may hold what GTK cannot take (a surrogate).
        self.result.set_markup(f"<b>{GLib.markup_escape_text(safe_text(message))}</b>")
        self.details.set_text("\n".join(safe_text(note) for note in notes))
        self.set_title(TITLE_MADE.format(name=name) if made else TITLE_NOT_MADE)

    def on_destroy(self, _window):
        shutil.rmtree(self.work, ignore_errors=True)


def run(installation_prefix):
    """Shows the window until it is closed and gives the exit status; None when there is no
    display to show it on. Apps are made from the Trellin installed in installation_prefix."""
    GLib.set_prgname(APP_ID)
    if not Gtk.init_check(None)[0]:
        return None
    GLib.set_application_name(TITLE)
    application = Gtk.Application(application_id=APP_ID)

    def on_activate(app):
        window = app.get_active_window()
        if window is None:
            window = MakeAppWindow(app, installation_prefix)
            window.show_all()
            window.show_brings(())
        window.present()
    application.connect("activate", on_activate)
    return application.run([PROGRAM])
