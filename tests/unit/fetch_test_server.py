"""A local HTTP server for the fetch tests: prints its port, then serves until stdin closes.

Routes: /bytes/N (N bytes of a known pattern), /redirect/K/NAME (K redirects, then /bytes/...),
/status/CODE, /drop (promises more than it sends, then closes), /stall (sends a little, then
waits without closing), /cookies (the Cookie header it got, or "none"), /to-host/HOST/PATH (a
redirect to PATH on this server under the host name HOST), /html (a page), /html-attachment
(the same page sent as an attachment).
"""
import http.server
import socketserver
import sys
import threading
import time


def pattern(size):
    return bytes(i % 251 for i in range(size))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if parts[0] == "bytes":
            self.send_body(200, pattern(int(parts[1])))
        elif parts[0] == "redirect":
            left = int(parts[1])
            target = f"/redirect/{left - 1}/{parts[2]}" if left > 1 else f"/bytes/{parts[2]}"
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif parts[0] == "cookies":
            self.send_body(200, self.headers.get("Cookie", "none").encode(), "text/plain")
        elif parts[0] == "to-host":
            self.send_response(302)
            self.send_header("Location", f"http://{parts[1]}:{self.server.server_address[1]}/" + "/".join(parts[2:]))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif parts[0] in ("html", "html-attachment"):
            body = b"<!doctype html><title>a page</title>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            if parts[0] == "html-attachment":
                self.send_header("Content-Disposition", 'attachment; filename="page.html"')
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif parts[0] == "status":
            self.send_body(int(parts[1]), b"<html>error page</html>", "text/html")
        elif parts[0] == "drop":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(pattern(1000))
            self.wfile.flush()
            self.close_connection = True
        elif parts[0] == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(pattern(10))
            self.wfile.flush()
            time.sleep(30)
        else:
            self.send_body(404, b"not here", "text/plain")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
