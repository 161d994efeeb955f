"""Shared end-to-end harness: a display, a local server, a temporary home, and the app.

A test opens a Session, points the server's start page at one of its pages, launches a test
build of the app and watches what the page reports back:

    with Session() as s:
        s.server.start_page = "/bridge/basic.html"
        app = s.launch("main")               # $TRELLIN_E2E_BIN/trellin-e2e-main
        app.wait_window()
        value = s.server.wait_report("ready")
        app.close_request()                  # WM_DELETE_WINDOW, as a close button sends it
        assert app.wait() == 0

Pieces:
- Display: Xvfb (and, with Session(wm=True), openbox as window manager); with
  Session(wayland=True) a headless weston instead, and the app runs on GDK's Wayland backend with
  no X display at all (no xdotool there: the page reports what it sees, e.g. its visibility).
- Server: http://127.0.0.1:$TRELLIN_E2E_PORT/ serves tests/e2e/pages/ (Server(port=OTHER_PORT) a
  second one, for another origin of the same host; Server(host=...) the same pages on another
  loopback address, for a second site). GET /start redirects to
  `start_page`. Pages load /harness.js and call report(key, value), which POSTs to /report;
  wait_report(key) returns the value. Every request is recorded (method, path, headers).
  `routes[path] = fn(handler)` overrides a path with custom behaviour. With `tls` set to an
  ssl.SSLContext (tls_context() makes one for 127.0.0.1) the same port answers https as well:
  https://127.0.0.1:PORT/ is the same pages under another scheme.
  The site's sign-in: POST /account/sign-in sets the HttpOnly cookie ACCOUNT_COOKIE, kept for
  years (a cookie that outlives the app's run); GET /account/me answers {"signed_in": bool},
  whether the request carried it.
- Home: a temporary HOME with ~/.config/user-dirs.dirs naming ~/Downloads, XDG_RUNTIME_DIR, and a
  fake default browser that records every URL the app opens externally (opened_urls()).
- Session(bus=True) starts a private session bus; otherwise the app runs without one.

Every test runs inside network and mount namespaces of its own (see trellin_e2e_test in
CMakeLists.txt): the fixed port and the X sockets never collide between tests run in parallel,
and nothing leaves the machine.
"""

import contextlib
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

E2E_DIR = Path(__file__).resolve().parent
PAGES_DIR = E2E_DIR / "pages"
BIN_DIR = Path(os.environ.get("TRELLIN_E2E_BIN", "."))
PORT = int(os.environ.get("TRELLIN_E2E_PORT", "47815"))
ORIGIN = f"http://127.0.0.1:{PORT}"
OTHER_ORIGIN = f"http://localhost:{PORT}"  # the same server under another host name
OTHER_PORT = PORT + 1  # for a second Server(port=OTHER_PORT): the same host on another port
TLS_DIR = BIN_DIR / "tls"  # the build's certificate for 127.0.0.1, which the "pages" build accepts

ACCOUNT_COOKIE = "account=e2e-member-0042"

# A report made as the page goes (beforeunload) must outlive the page: a small one is sent with
# keepalive, which the engine allows up to 64 KiB in flight; a large one never comes from there.
HARNESS_JS = b"""
window.report = (key, value) => {
    const body = JSON.stringify({ key, value: value === undefined ? null : value });
    return fetch("/report", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body,
        keepalive: body.length < 8192,
    });
};
"""


def redirect_to(target):
    """A route that answers with a 302 to `target`."""
    def route(handler):
        handler.send_response(302)
        handler.send_header("Location", target)
        handler.send_header("Content-Length", "0")
        handler.end_headers()
    return route


def wait_until(predicate, timeout=30.0, interval=0.1, what="condition"):
    """Polls until predicate() returns something truthy, and returns it."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def end_process(process, grace):
    """Asks the process to end, and kills it when it has not within `grace` seconds."""
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)


class Display:
    def __init__(self, wm=False, size="1920x1080x24"):
        read_fd, write_fd = os.pipe()
        with tempfile.TemporaryFile() as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp", "-noreset"],
                pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=log)
            os.close(write_fd)
            with os.fdopen(read_fd) as pipe:
                number = pipe.readline().strip()
            if not number:
                self.wm = None
                self.close()
                log.seek(0)
                raise RuntimeError("Xvfb did not start: " + log.read().decode(errors="replace")[-1500:])
        self.name = f":{number}"
        self.wm = None
        if wm:
            try:
                self.wm = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": self.name},
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                wait_until(lambda: subprocess.run(
                    ["xprop", "-root", "-display", self.name, "_NET_SUPPORTING_WM_CHECK"],
                    capture_output=True, text=True).stdout.count("window id") > 0,
                    timeout=15, what="the window manager")
            except BaseException:
                self.close()
                raise

    def close(self):
        for process in (self.wm, self.xvfb):
            if process:
                end_process(process, 5)


class Compositor:
    """A headless weston: a Wayland display with a desktop shell and no seat."""

    def __init__(self, runtime_dir, size=(1600, 1000)):
        self.name = "trellin-wayland"
        self.log = runtime_dir / "weston.log"
        env = {key: value for key, value in os.environ.items() if not key.startswith(("WAYLAND_", "DISPLAY"))}
        env["XDG_RUNTIME_DIR"] = str(runtime_dir)
        with open(self.log, "w") as log:
            self.weston = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", f"--socket={self.name}", f"--width={size[0]}",
                 f"--height={size[1]}", "--use-pixman", "--idle-time=0"],
                env=env, stdout=log, stderr=subprocess.STDOUT)
        socket = runtime_dir / self.name

        def ready():
            if self.weston.poll() is not None:
                raise RuntimeError(f"weston exited with {self.weston.returncode}: {self.log.read_text()[-2000:]}")
            return socket.exists()
        try:
            wait_until(ready, timeout=15, what="weston's socket")
        except BaseException:
            self.close()
            raise

    def close(self):
        end_process(self.weston, 5)


class LoggedProcess:
    """A server program that a test starts, its output kept line by line for the test to wait on."""

    def __init__(self, command, env, name):
        self.name = name
        self.lines = []
        self._condition = threading.Condition()
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self._condition:
                self.lines.append(line)
                self._condition.notify_all()

    def wait_line(self, part, count=1, timeout=60):
        with self._condition:
            if not self._condition.wait_for(lambda: sum(part in line for line in self.lines) >= count, timeout):
                raise TimeoutError(f"the {self.name} logged no {part!r}; its log:\n{''.join(self.lines[-40:])}")

    def count(self, part):
        with self._condition:
            return sum(part in line for line in self.lines)

    def stop(self):
        end_process(self.process, 20)
        self.process.stdout.close()


def descendants(pid):
    """Every process below `pid`: children, grandchildren (the engine's processes under a
    sandbox), and so on."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                parent = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def engine_processes(app, name):
    """The app's living engine processes of that kind (under a sandbox they are grandchildren),
    by the kernel's name for them (cut to 15 characters)."""
    found = []
    for pid in descendants(app.pid):
        try:
            if Path(f"/proc/{pid}/comm").read_text().startswith(name):
                found.append(pid)
        except OSError:
            pass
    return found


def web_processes(app):
    return engine_processes(app, "WebKitWebProces")


def network_processes(app):
    return engine_processes(app, "WebKitNetworkPr")


def tls_context():
    """A server context with the build's certificate for 127.0.0.1."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(TLS_DIR / "cert.pem", TLS_DIR / "key.pem")
    return context


class Server:
    def __init__(self, port=PORT, host="127.0.0.1"):
        self.start_page = "/index.html"
        self.tls = None
        self.routes = {}
        self.requests = []
        self._reports = {}
        self._condition = threading.Condition()
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(PAGES_DIR), **kwargs)

            def log_message(self, *args):
                pass

            def end_headers(self):
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def _record(self):
                with server._condition:
                    server.requests.append({"method": self.command, "path": self.path,
                                            "headers": dict(self.headers.items())})
                    server._condition.notify_all()

            def _route(self):
                path = self.path.split("?", 1)[0]
                if path in server.routes:
                    server.routes[path](self)
                    return True
                return False

            def send_body(self, body, content_type="text/html; charset=utf-8", status=200, headers=None):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            def do_GET(self):
                self._record()
                if self._route():
                    return
                path = self.path.split("?", 1)[0]
                if path == "/start":
                    self.send_response(302)
                    self.send_header("Location", server.start_page)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                elif path == "/harness.js":
                    self.send_body(HARNESS_JS, "text/javascript")
                elif path == "/account/me":
                    cookies = [c.strip() for c in self.headers.get("Cookie", "").split(";")]
                    self.send_body(json.dumps({"signed_in": ACCOUNT_COOKIE in cookies}).encode(), "application/json")
                else:
                    super().do_GET()

            def do_HEAD(self):
                self._record()
                if not self._route():
                    super().do_HEAD()

            def do_POST(self):
                self._record()
                if self._route():
                    return
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                if self.path == "/report":
                    message = json.loads(body or b"{}")
                    with server._condition:
                        server._reports.setdefault(message.get("key"), []).append(message.get("value"))
                        server._condition.notify_all()
                    self.send_body(b"{}", "application/json")
                elif self.path == "/account/sign-in":
                    self.send_body(b"{}", "application/json", headers={
                        "Set-Cookie": f"{ACCOUNT_COOKIE}; Path=/; Max-Age=315360000; HttpOnly; SameSite=Lax"})
                else:
                    self.send_body(b"not found", "text/plain", status=404)

        class HTTPServer(http.server.ThreadingHTTPServer):
            allow_reuse_address = True

            def finish_request(self, request, client_address):
                # A TLS client speaks first with a handshake record (0x16); an HTTP one with a method.
                context = server.tls
                try:
                    if context is None or request.recv(1, socket.MSG_PEEK) != b"\x16":
                        return super().finish_request(request, client_address)
                    secure = context.wrap_socket(request, server_side=True)
                except (OSError, ssl.SSLError):
                    return None
                try:
                    return super().finish_request(secure, client_address)
                finally:
                    secure.close()

        self.httpd = HTTPServer((host, port), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def reports(self, key):
        with self._condition:
            return list(self._reports.get(key, []))

    def wait_report(self, key, timeout=30.0, count=1):
        """The value of the count-th report under key (the first by default)."""
        with self._condition:
            if not self._condition.wait_for(lambda: len(self._reports.get(key, [])) >= count, timeout):
                raise TimeoutError(f"no report {key!r} within {timeout} s; got {sorted(map(str, self._reports))}")
            return self._reports[key][count - 1]

    def clear_reports(self):
        with self._condition:
            self._reports.clear()

    def wait_request(self, path, timeout=30.0):
        with self._condition:
            if not self._condition.wait_for(lambda: any(r["path"] == path for r in self.requests), timeout):
                raise TimeoutError(f"no request for {path} within {timeout} s")
            return next(r for r in self.requests if r["path"] == path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Home:
    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="trellin-e2e-"))
        try:
            self.path = self.root / "home"
            self.config = self.path / ".config"
            self.downloads = self.path / "Downloads"
            self.runtime = self.root / "runtime"
            for directory in (self.config, self.downloads, self.path / ".local/share/applications"):
                directory.mkdir(parents=True)
            self.runtime.mkdir(mode=0o700)
            (self.config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

            self.browser_log = self.root / "opened-urls"
            browser = self.root / "fake-browser"
            browser.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.browser_log}"\n')
            browser.chmod(0o755)
            (self.path / ".local/share/applications/fake-browser.desktop").write_text(
                "[Desktop Entry]\nType=Application\nName=Fake browser\n"
                f"Exec={browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n")
            (self.config / "mimeapps.list").write_text(
                "[Default Applications]\n" + "".join(
                    f"x-scheme-handler/{scheme}=fake-browser.desktop\n" for scheme in ("http", "https", "mailto")))
        except BaseException:
            self.close()
            raise

    def opened_urls(self):
        return self.browser_log.read_text().splitlines() if self.browser_log.exists() else []

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class App:
    def __init__(self, session, name, env=None, args=()):
        self.session = session
        self.binary = BIN_DIR / f"trellin-e2e-{name}"
        self.env = {**session.env(), **(env or {})}
        self.process = subprocess.Popen([str(self.binary), *args], env=self.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, errors="replace")
        self._stderr = []
        self._stdout = []
        for stream, sink in ((self.process.stderr, self._stderr), (self.process.stdout, self._stdout)):
            threading.Thread(target=lambda s=stream, k=sink: k.extend(s), daemon=True).start()
        self.window = None

    @property
    def pid(self):
        return self.process.pid

    @property
    def stderr(self):
        return "".join(self._stderr)

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    def window_ids(self, only_visible=True):
        args = ["search", "--onlyvisible"] if only_visible else ["search"]
        return self.xdotool(*args, "--pid", self.pid, check=False).split()

    def wait_window(self, timeout=60.0):
        """The X window id of the app's visible window, once it is mapped."""
        def find():
            if self.process.poll() is not None:
                raise RuntimeError(f"the app exited with {self.process.returncode}: {self.stderr}")
            ids = self.window_ids()
            return ids[0] if ids else None
        self.window = wait_until(find, timeout, what="the app's window")
        return self.window

    def geometry(self):
        """Position and size of the window as X reports them: {'X', 'Y', 'WIDTH', 'HEIGHT'}."""
        out = self.xdotool("getwindowgeometry", "--shell", self.window)
        return {k: int(v) for k, v in (line.split("=") for line in out.split()) if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def title(self):
        return subprocess.run(["xprop", "-id", self.window, "_NET_WM_NAME", "WM_NAME"], env=self.env,
                              capture_output=True, text=True).stdout

    def xprop(self, *properties):
        return subprocess.run(["xprop", "-id", self.window, *properties], env=self.env,
                              capture_output=True, text=True).stdout

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.window, check=False)

    def key(self, *keys):
        """Real key presses (XTEST) into the focused window."""
        self.focus()
        self.xdotool("key", "--clearmodifiers", *keys)

    def close_request(self):
        """Sends WM_DELETE_WINDOW, as a window manager does for the close button."""
        from Xlib import X, display, protocol
        connection = display.Display(self.session.display.name)
        try:
            window = connection.create_resource_object("window", int(self.window))
            protocols = connection.intern_atom("WM_PROTOCOLS")
            delete = connection.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            connection.sync()
        finally:
            connection.close()

    def signal(self, number=signal.SIGTERM):
        self.process.send_signal(number)

    def wait(self, timeout=30.0):
        return self.process.wait(timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)


class Session:
    """Display, server and home for one test; launch() starts the app inside them."""

    def __init__(self, wm=False, bus=False, server=True, wayland=False):
        self.wayland = wayland
        self.server = None
        self.bus = None
        self.bus_address = None
        self.apps = []
        self.helpers = []
        # Whatever has started is released, last first, by close(); and at once when a later
        # piece fails to start, as no `with` block will ever close this session then.
        with contextlib.ExitStack() as started:
            self.home = Home()
            started.callback(self.home.close)
            self.display = Compositor(self.home.runtime) if wayland else Display(wm=wm)
            started.callback(self.display.close)
            if server:
                self.server = Server()
                started.callback(self.server.close)
            if bus:
                self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                            stdout=subprocess.PIPE, text=True, env=self.env())
                started.callback(self._stop_bus)
                self.bus_address = self.bus.stdout.readline().strip()
                if not self.bus_address:
                    raise RuntimeError("dbus-daemon did not start")
            self._started = started.pop_all()

    def _stop_bus(self):
        self.bus.terminate()
        self.bus.wait(5)
        self.bus.stdout.close()

    def env(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "DBUS_", "WAYLAND_"))}
        env.pop("DISPLAY", None)
        env.update(HOME=str(self.home.path), XDG_RUNTIME_DIR=str(self.home.runtime),
                   XDG_DATA_HOME=str(self.home.path / ".local/share"), NO_AT_BRIDGE="1",
                   LANG=os.environ.get("TRELLIN_E2E_LANG", "C.UTF-8"))
        if self.wayland:
            env.update(WAYLAND_DISPLAY=self.display.name, GDK_BACKEND="wayland")
        else:
            env.update(DISPLAY=self.display.name, GDK_BACKEND="x11")
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def launch(self, name, env=None, args=()):
        app = App(self, name, env, args)
        self.apps.append(app)
        return app

    def tray_host(self, kind):
        """Gives the session a tray host of the given kind ("sni" or "xembed", as
        fake_tray_host.py has them) until it closes."""
        host = subprocess.Popen([sys.executable, str(Path(__file__).resolve().parent / "fake_tray_host.py"), kind],
                                env=self.env(), stdout=subprocess.PIPE, text=True)
        self.helpers.append(host)
        if host.stdout.readline().strip() != "ready":
            raise RuntimeError(f"the {kind} tray host did not start")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for app in self.apps:
            app.stop()
        for helper in self.helpers:
            helper.terminate()
            helper.wait(5)
        self._started.close()


def page_report(start_page, key, app_name, env=None, timeout=90):
    """Starts the app on start_page in a session of its own and returns the page's report
    under key; the app is stopped and the session cleaned up afterwards."""
    with Session() as session:
        session.server.start_page = start_page
        app = session.launch(app_name, env=env)
        app.wait_window()
        report = session.server.wait_report(key, timeout=timeout)
        app.stop()
        return report
