"""The window of trellin-make-app, for making an app without a terminal.

It asks for what the command line takes (the address, a name, the window's size, the tray and a
shortcut), shows the name and icon the site gives as the app will carry them, and makes the app
with the tool's own make_app, installed for this user into ~/.local as the command line does.
Reading the site and making the app run on worker threads; the window only ever waits on the main
loop. The tool's messages, which the command line prints, are shown in the window instead.
"""

import contextlib
import io
import shutil
import tempfile
import threading
from pathlib import Path

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
gi.require_version("Pango", "1.0")
from gi.repository import GdkPixbuf, GLib, Gtk, Pango  # noqa: E402

APP_ID = "org.trellin.MakeApp"
TITLE = "Make an app"
# The window's title tells where it stands, for a window list as much as for the window itself.
TITLE_READ = "Make an app: \u201c{name}\u201d read from the site"
TITLE_MADE = "Made \u201c{name}\u201d"
TITLE_NOT_MADE = "Make an app: not made"
PREVIEW_SIZE = 64


def tool_messages(text, program):
    """The lines the tool printed, without its program name in front."""
    prefix = f"{program}: "
    return [line.removeprefix(prefix) for line in text.splitlines() if line.strip()]


class Worker:
    """Runs the tool's functions one at a time on a thread of their own, with what they print
    captured (they print to sys.stdout and sys.stderr, which only they write to while the window
    runs), and hands the result to the main thread."""

    def __init__(self):
        self._lock = threading.Lock()

    def run(self, work, done):
        """work() -> value runs on a worker; done(value, error, output) on the main thread."""
        def body():
            output = io.StringIO()
            value, error = None, None
            with self._lock, contextlib.redirect_stdout(output), contextlib.redirect_stderr(output):
                try:
                    value = work()
                except Exception as caught:  # reported in the window, never lost on a thread
                    error = caught
            GLib.idle_add(lambda: done(value, error, output.getvalue()) and False)
        threading.Thread(target=body, daemon=True).start()


class SiteReading:
    """What reading the site gave: the name, the picture that becomes the icon (None for the
    drawn one), and the icon at preview size as the app's own icon tool renders it."""

    def __init__(self, url, name, picture, preview):
        self.url, self.name, self.picture, self.preview = url, name, picture, preview


def read_site_as_app(tool, url, work):
    """The site's name and icon as the app made from it will have them: the tool's own reading,
    choice and checks, then its icon tools, exactly as make_app runs them."""
    installation = tool.Installation()
    site = tool.read_site(url)
    name = tool.site_name(site, url)
    picture = tool.fetch_icon(site, work / "site-icons", tool.check_icon_with(installation.tool("trellin-icon-image")))
    icon = work / "icon.rgba"
    if picture:
        tool.run_tool([installation.tool("trellin-icon-image"), "import", picture, icon])
    else:
        tool.run_tool([installation.tool("trellin-make-icon"), icon])
    sizes = sorted(installation.settings["icon_sizes"])
    size = PREVIEW_SIZE if PREVIEW_SIZE in sizes else sizes[-1]
    tool.run_tool([installation.tool("trellin-icon-image"), "set", icon, work / "icons"])
    return SiteReading(url, name, picture, work / "icons" / f"{size}.png")


class MakeAppWindow(Gtk.ApplicationWindow):
    def __init__(self, application, tool):
        super().__init__(application=application, title=TITLE)
        self.tool = tool
        self.worker = Worker()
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

        maximum = self.tool.MAX_SIZE
        self.width = Gtk.SpinButton.new_with_range(1, maximum, 1)
        self.width.set_value(1400)
        self.height = Gtk.SpinButton.new_with_range(1, maximum, 1)
        self.height.set_value(780)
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
            url = self.tool.check_url(self.address.get_text().strip())
        except self.tool.UsageError as error:
            if not quiet:
                self.site_note.set_text(str(error))
            return
        self.readings += 1
        number = self.readings
        self.read_address = self.address.get_text()
        work = Path(tempfile.mkdtemp(prefix=f"read-{number}-", dir=self.work))
        self.reading_spinner.start()
        self.site_note.set_text(f"Reading {url} …")
        self.worker.run(lambda: read_site_as_app(self.tool, url, work),
                        lambda reading, error, output: self.on_site_read(number, reading, error, output))

    def on_site_read(self, number, reading, error, output):
        if number != self.readings:
            return
        self.reading_spinner.stop()
        notes = tool_messages(output, self.tool.PROGRAM)
        if error:
            self.site_note.set_text(f"The site gives no name or icon: {error}")
            return
        self.reading = reading
        if not self.name.get_text().strip() or self.name.get_text() == self.name_from_site:
            self.name_from_site = reading.name
            self.name.set_text(reading.name)
        try:
            self.icon.set_from_pixbuf(GdkPixbuf.Pixbuf.new_from_file(str(reading.preview)))
        except GLib.Error as problem:
            notes.append(f"the icon cannot be shown: {problem.message}")
        self.site_note.set_text("\n".join(note for note in notes if not note.startswith("the app's name is")))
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
        self.set_title(TITLE)

    def on_name_changed(self, _entry):
        self.show_menu_name()

    def show_menu_name(self):
        name = " ".join(self.name.get_text().split())
        self.menu_name.set_markup(f"<b>{GLib.markup_escape_text(name)}</b>" if name else
                                  "<i>the name the site gives</i>")

    # --- making the app ------------------------------------------------------------------------

    def arguments(self):
        """The command line's arguments for what the window holds; the site's icon as read,
        when it was read from this address, so that it is not fetched again."""
        args = self.tool.parse_arguments([])
        args.url = self.address.get_text().strip()
        args.name = self.name.get_text() if self.name.get_text().strip() else None
        args.width = str(self.width.get_value_as_int())
        args.height = str(self.height.get_value_as_int())
        args.tray = "on" if self.tray.get_active() else "off"
        args.shortcut = self.shortcut.get_text().strip()
        if self.reading and self.reading.picture and args.name is not None:
            args.icon = str(self.reading.picture)
        return args

    def on_make_clicked(self, _button):
        args = self.arguments()
        try:
            self.tool.check_inputs(args)
        except self.tool.UsageError as error:
            self.show_result(False, str(error), [])
            return
        self.make_button.set_sensitive(False)
        self.making_spinner.start()
        self.result.set_text("Making the app …")
        self.details.set_text("")
        self.worker.run(lambda: self.tool.make_app(args), self.on_made)

    def on_made(self, status, error, output):
        self.make_button.set_sensitive(True)
        self.making_spinner.stop()
        lines = tool_messages(output, self.tool.PROGRAM)
        if error or status != 0:
            # make_app's last word on a failure is why it failed.
            message = str(error) if error else (lines[-1] if lines else f"exit status {status}")
            self.show_result(False, message, lines if error else lines[:-1])
            return
        name = made_name(lines)
        self.show_result(True, f"\u201c{name}\u201d is made: it is in your application menu.", lines, name)

    def show_result(self, made, message, notes, name=None):
        self.result.set_markup(f"<b>{GLib.markup_escape_text(message)}</b>")
        self.details.set_text("\n".join(notes))
        self.set_title(TITLE_MADE.format(name=name) if made else TITLE_NOT_MADE)

    def on_destroy(self, _window):
        shutil.rmtree(self.work, ignore_errors=True)


def made_name(lines):
    """The name make_app reports in its last line, '"NAME" is APP_ID; …' (an identifier never
    holds '" is ', a name may)."""
    last = lines[-1] if lines else ""
    end = last.rfind('" is ')
    return last[1:end] if last.startswith('"') and end > 0 else "The app"


def run(tool):
    """Shows the window until it is closed and gives the exit status; None when there is no
    display to show it on."""
    GLib.set_prgname(APP_ID)
    if not Gtk.init_check(None)[0]:
        return None
    GLib.set_application_name(TITLE)
    application = Gtk.Application(application_id=APP_ID)

    def on_activate(app):
        window = app.get_active_window() or MakeAppWindow(app, tool)
        window.show_all()
        window.present()
    application.connect("activate", on_activate)
    return application.run([tool.PROGRAM])
