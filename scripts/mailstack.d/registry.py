"""Provider registry of the local mail stack: the three read-only JSON endpoints a client asks at sign-in and
for updates, answered from a file that scripts/mailstack writes, over HTTPS with the stack's certificate.

  GET /api/v1/providers            {"providers": [provider, ...]}
  GET /api/v1/discover?email=ADDR  the provider whose "domains" hold the address's domain, else 404
  GET /api/v1/app-version          {"windows": release, "linux": release}

With --images-dir it also serves the files of that folder over plain HTTP on the same host (--images-port),
as the web servers that newsletters load their pictures from: the reading pane fetches them only after "Show
images", and it does not trust the stack's CA, so these are not behind TLS.

Once it listens it writes {"port": N, "pid": P} (and "imagesPort") to the ready file. With --owner-pid it exits
when that process is gone. Requests are logged by path and status only: the query holds an address.
"""

import argparse
import http.server
import json
import logging
import mimetypes
import os
import ssl
import threading
import time
import urllib.parse

log = logging.getLogger("mailstack.registry")
PREFIX = "/api/v1"


def domain_of(address):
    address = address.strip().lower()
    if address.count("@") != 1:
        return None
    local, domain = address.split("@")
    domain = domain.rstrip(".")
    if not local or not domain:
        return None
    return domain


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """Keep-alive HTTP/1.1 with a time limit, no version banner and no access log on stderr."""
    protocol_version = "HTTP/1.1"
    timeout = 15
    sys_version = ""

    def log_message(self, *args):
        pass


class Handler(QuietHandler):
    server_version = "QuillmarDemoRegistry"

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        status, body = self.route(url.path, urllib.parse.parse_qs(url.query))
        log.info("GET %s %d", url.path, status)
        self.reply(status, body)

    def do_HEAD(self):
        self.reply(405, {"error": "method not allowed"})

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD

    def route(self, path, query):
        config = self.server.config
        if path == PREFIX + "/providers":
            return 200, {"providers": config["providers"]}
        if path == PREFIX + "/app-version":
            return 200, config["releases"]
        if path == PREFIX + "/discover":
            emails = query.get("email", [])
            domain = domain_of(emails[0]) if len(emails) == 1 else None
            if domain is None:
                return 400, {"error": "expected one email parameter"}
            for provider in config["providers"]:
                if domain in provider.get("domains", []):
                    return 200, provider
            return 404, {"error": "no provider for this domain"}
        return 404, {"error": "not found"}

    def reply(self, status, body):
        data = json.dumps(body, ensure_ascii=False).encode("utf-8")
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread: a client that stalls in it holds up nobody.
        request.settimeout(15)
        try:
            request = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        self.RequestHandlerClass(request, client_address, self)

    def handle_error(self, request, client_address):
        # A client that hangs up is not worth a traceback.
        pass


class ImageHandler(QuietHandler):
    """Static files below the server's folder; anything else is a 404. The query (a tracking id) is ignored."""
    server_version = "QuillmarDemoImages"

    def do_GET(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        root = self.server.root
        file = os.path.realpath(os.path.join(root, path.lstrip("/")))
        data = None
        if os.path.commonpath([root, file]) == root and os.path.isfile(file):
            with open(file, "rb") as f:
                data = f.read()
        status = 200 if data is not None else 404
        log.info("image GET %s %d", path, status)
        try:
            self.send_response(status)
            if data is None:
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_header("Content-Type", mimetypes.guess_type(file)[0] or "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, OSError):
            pass


class ImageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def watch_owner(pid):
    while True:
        time.sleep(0.5)
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            break
        except PermissionError:
            pass
    log.info("owner gone; stopping")
    os._exit(0)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--config", required=True, help="JSON file with 'providers' and 'releases'")
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--ready-file", required=True)
    p.add_argument("--owner-pid", type=int, default=0)
    p.add_argument("--images-dir", help="also serve this folder's files over HTTP")
    p.add_argument("--images-port", type=int, default=0)
    args = p.parse_args()
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(name)s %(message)s")

    with open(args.config, encoding="utf-8") as f:
        config = json.load(f)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    server = Server((args.host, args.port), Handler)
    server.config = config
    server.tls = context
    ready = {"port": server.server_address[1], "pid": os.getpid()}
    if args.images_dir:
        images = ImageServer((args.host, args.images_port), ImageHandler)
        images.root = os.path.realpath(args.images_dir)
        ready["imagesPort"] = images.server_address[1]
        threading.Thread(target=images.serve_forever, daemon=True).start()

    tmp = args.ready_file + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(ready, f)
    os.replace(tmp, args.ready_file)
    log.info("listening")
    if args.owner_pid:
        threading.Thread(target=watch_owner, args=(args.owner_pid,), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
