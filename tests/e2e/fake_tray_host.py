#!/usr/bin/env python3
"""A tray host for the tests, of either kind a desktop may have:

    fake_tray_host.py sni       a StatusNotifierWatcher on the session bus that takes every item
    fake_tray_host.py xembed    an XEmbed tray manager on $DISPLAY's first screen (it embeds nothing)

Prints "ready" once the host is there, and keeps it until killed.
"""
import sys

WATCHER = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>"""


def status_notifier_watcher():
    from gi.repository import Gio, GLib

    items = []

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            items.append(parameters.unpack()[0])
        invocation.return_value(None)

    def on_property(connection, sender, path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    def on_bus(connection, name):
        interface = Gio.DBusNodeInfo.new_for_xml(WATCHER).interfaces[0]
        connection.register_object("/StatusNotifierWatcher", interface, on_call, on_property, None)

    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda *args: print("ready", flush=True), lambda *args: loop.quit())
    loop.run()


def xembed_tray_manager():
    import time
    from Xlib import X, display
    from Xlib.protocol import event

    screen = display.Display()
    root = screen.screen().root
    selection = screen.intern_atom("_NET_SYSTEM_TRAY_S0")
    window = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    window.set_selection_owner(selection, X.CurrentTime)
    announcement = event.ClientMessage(window=root, client_type=screen.intern_atom("MANAGER"),
                                       data=(32, [X.CurrentTime, selection, window.id, 0, 0]))
    root.send_event(announcement, event_mask=X.StructureNotifyMask)
    screen.sync()
    print("ready", flush=True)
    while True:
        time.sleep(60)


if __name__ == "__main__":
    {"sni": status_notifier_watcher, "xembed": xembed_tray_manager}[sys.argv[1]]()
