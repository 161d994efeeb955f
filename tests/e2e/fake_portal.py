"""A stand-in for the desktop portal on a private session bus: org.freedesktop.portal.Desktop with
the GlobalShortcuts interface (or without it), the host registry and sessions. Every call is
appended to the log file as one JSON line; a test-only interface lets the test press a bound
shortcut, which the portal announces with the Activated signal as a desktop does.

    fake_portal.py LOG [--response N] [--no-global-shortcuts]

--response is the Request response BindShortcuts answers with (0 bound, 1 the user declined).
Prints "ready" once the name is owned.
"""

import argparse
import json
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = """
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/><arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>"""
COMMON = """
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/></method>
  </interface>
  <interface name="org.trellin.test.FakePortal">
    <method name="Activate"><arg type="s" name="shortcut_id" direction="in"/></method>
  </interface>"""
SESSION = """<node><interface name="org.freedesktop.portal.Session"><method name="Close"/></interface></node>"""


class FakePortal:
    def __init__(self, log, response, global_shortcuts):
        self.log = open(log, "a", buffering=1)
        self.response = response
        self.global_shortcuts = global_shortcuts
        self.sessions = []  # session handles, newest last
        self.connection = None

    def record(self, method, sender, **details):
        self.log.write(json.dumps({"method": method, "sender": sender, **details}) + "\n")

    @staticmethod
    def sender_element(sender):
        return sender.lstrip(":").replace(".", "_")

    def respond_later(self, path, code, results):
        def emit():
            self.connection.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                                        GLib.Variant("(ua{sv})", (code, results)))
            return GLib.SOURCE_REMOVE
        GLib.timeout_add(50, emit)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if interface == "org.freedesktop.host.portal.Registry":
            self.record("Register", sender, app_id=parameters[0])
            return invocation.return_value(None)
        if interface == "org.freedesktop.portal.Session":
            self.record("Close", sender, session=path)
            return invocation.return_value(None)
        if interface == "org.trellin.test.FakePortal":
            session = self.sessions[-1]
            self.record("Activate", sender, session=session, shortcut_id=parameters[0])
            connection.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                   GLib.Variant("(osta{sv})", (session, parameters[0], 0, {})))
            return invocation.return_value(None)
        element = self.sender_element(sender)
        if method == "CreateSession":
            options = parameters[0]
            request = f"{PATH}/request/{element}/{options['handle_token']}"
            session = f"{PATH}/session/{element}/{options['session_handle_token']}"
            self.sessions.append(session)
            connection.register_object(session, Gio.DBusNodeInfo.new_for_xml(SESSION).interfaces[0],
                                       self.on_call, None, None)
            self.record("CreateSession", sender, request=request, session=session)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.respond_later(request, 0, {"session_handle": GLib.Variant("s", session)})
        elif method == "BindShortcuts":
            session, shortcuts, parent, options = parameters
            request = f"{PATH}/request/{element}/{options['handle_token']}"
            self.record("BindShortcuts", sender, request=request, session=session, parent_window=parent,
                        shortcuts=[[name, dict(details)] for name, details in shortcuts])
            invocation.return_value(GLib.Variant("(o)", (request,)))
            bound = [(name, {"description": GLib.Variant("s", details.get("description", "")),
                             "trigger_description": GLib.Variant("s", details.get("preferred_trigger", ""))})
                     for name, details in shortcuts]
            self.respond_later(request, self.response,
                               {"shortcuts": GLib.Variant("a(sa{sv})", bound)} if self.response == 0 else {})

    def on_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 1)

    def on_bus(self, connection, name):
        self.connection = connection
        xml = "<node>" + (SHORTCUTS if self.global_shortcuts else "") + COMMON + "</node>"
        for interface in Gio.DBusNodeInfo.new_for_xml(xml).interfaces:
            connection.register_object(PATH, interface, self.on_call, self.on_property, None)

    def on_name(self, connection, name):
        print("ready", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--response", type=int, default=0)
    parser.add_argument("--no-global-shortcuts", action="store_true")
    args = parser.parse_args()
    portal = FakePortal(args.log, args.response, not args.no_global_shortcuts)
    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                     portal.on_bus, portal.on_name, lambda *args: loop.quit())
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
