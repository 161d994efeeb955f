"""A desktop notification server for tests: owns org.freedesktop.Notifications on a private
session bus, records every Notify, and sends ActionInvoked when the test clicks a notification."""

import threading

from gi.repository import Gio, GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE_XML = f"""
<node><interface name="{NAME}">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{{sv}}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
</interface></node>
"""


class FakeNotificationServer:
    def __init__(self, bus_address):
        self.notifications = []  # dicts of the Notify arguments, with the id given
        self.closed = []
        self._condition = threading.Condition()
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._ready = threading.Event()
        self._error = None
        self._thread = threading.Thread(target=self._run, args=(bus_address,), daemon=True)
        self._thread.start()
        self._ready.wait(10)
        if self._error or not self._ready.is_set():
            raise RuntimeError(f"the fake notification server did not start: {self._error}")

    def _run(self, address):
        self._context.push_thread_default()
        try:
            flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                     | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
            self.connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
            info = Gio.DBusNodeInfo.new_for_xml(INTERFACE_XML).interfaces[0]
            self.connection.register_object(PATH, info, self._on_call, None, None)
            reply = self.connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              GLib.Variant("(su)", (NAME, 4)), GLib.VariantType("(u)"),
                                              Gio.DBusCallFlags.NONE, -1, None)
            if reply.unpack()[0] != 1:
                raise RuntimeError("the name is taken")
        except Exception as error:  # reported to the constructor
            self._error = error
            self._ready.set()
            return
        self._ready.set()
        self._loop.run()

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
            with self._condition:
                notification_id = replaces or len(self.notifications) + 1
                self.notifications.append({"id": notification_id, "app_name": app_name, "replaces": replaces,
                                           "app_icon": icon, "summary": summary, "body": body,
                                           "actions": actions, "hints": hints, "timeout": timeout})
                self._condition.notify_all()
            invocation.return_value(GLib.Variant("(u)", (notification_id,)))
        elif method == "CloseNotification":
            with self._condition:
                self.closed.append(parameters.unpack()[0])
                self._condition.notify_all()
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "trellin-tests", "1", "1.2")))

    def wait_notification(self, count=1, timeout=30):
        with self._condition:
            if not self._condition.wait_for(lambda: len(self.notifications) >= count, timeout):
                raise TimeoutError(f"no notification {count} within {timeout} s")
            return self.notifications[count - 1]

    @staticmethod
    def activation_token(notification_id):
        """The token this server sends with a click on the notification."""
        return f"trellin-test-click-{notification_id}"

    def click(self, notification_id, action="default"):
        # As a server of the 1.2 protocol does: the activation token first, then the click.
        self.connection.emit_signal(None, PATH, NAME, "ActivationToken",
                                    GLib.Variant("(us)", (notification_id, self.activation_token(notification_id))))
        self.connection.emit_signal(None, PATH, NAME, "ActionInvoked", GLib.Variant("(us)", (notification_id, action)))

    def close(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(5)


# The engine shows a service worker's notifications itself and waits 20 ms for the notification
# server's first answer; when that is late it says this on stderr and shows none for the rest of
# its life.
ENGINE_GAVE_UP = "Failed to get capabilities from notification server"


def wait_worker_notification(server, app, count=1, timeout=30):
    """The count-th notification, where a service worker of the app shows it; a timeout says
    whether the engine had given up on the server."""
    try:
        return server.wait_notification(count, timeout)
    except TimeoutError as error:
        if ENGINE_GAVE_UP in app.stderr:
            raise TimeoutError(f"{error}: the engine gave up on the notification server (its first answer "
                               "took longer than the engine's 20 ms)") from None
        raise
