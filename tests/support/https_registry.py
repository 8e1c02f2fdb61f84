#!/usr/bin/env python3
"""A scripted HTTPS server on loopback for the registry and installer-download tests.

Started by tests/support/https_registry.cpp. It prints one JSON line when it listens:
    {"port": 40123, "host": "127.0.0.2", "ca": "/tmp/.../ca.crt"}
and then reads commands from standard input, one JSON object a line, answering each with one JSON line:
    {"cmd": "route", "path": "/api/v1/providers", "status": 200, "body64": "...", "headers": {...},
     "delay": 0.5, "stallAfter": 100, "stall": 30}
    {"cmd": "clear"}                 forget every route and the request log
    {"cmd": "log"}                   -> {"requests": [{"method", "path", "query", "headers": {...}}, ...]}
End of input stops the server, so it never outlives the test program.

A path without a route answers 404. "delay" waits before the status line; "stallAfter" sends that many bytes
of the body and then stops sending for "stall" seconds (a stalled transfer).
"""

import argparse
import base64
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

HOST = "127.0.0.2"

routes = {}
requests = []
lock = threading.Lock()


def mint_certificates(folder, host, names):
    """A throw-away CA and a server certificate for localhost, the loopback addresses and any extra names."""
    ca_key, ca_crt = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.crt")
    key, csr, crt = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.crt"))
    ext = os.path.join(folder, "server.ext")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", *ec, "-keyout", ca_key, "-out", ca_crt, "-days", "2",
                    "-subj", "/O=Quillmar Test/CN=Quillmar Registry Test CA",
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
    subprocess.run(["openssl", "req", "-new", *ec, "-keyout", key, "-out", csr,
                    "-subj", "/O=Quillmar Test/CN=localhost"], **quiet)
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1,IP:%s%s\n"
                % (host, "".join(",DNS:" + n for n in names)))
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
                    "-out", crt, "-days", "2", "-extfile", ext], **quiet)
    return ca_crt, crt, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        with lock:
            requests.append({"method": "GET", "path": url.path, "query": url.query,
                             "headers": {k.lower(): v for k, v in self.headers.items()}})
            route = routes.get(url.path)
        if route is None:
            route = {"status": 404, "body": b"", "headers": {}}
        try:
            self.answer(route)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    def answer(self, route):
        if route.get("delay"):
            time.sleep(route["delay"])
        body = route["body"]
        self.send_response(route["status"])
        headers = dict(route.get("headers") or {})
        headers.setdefault("Content-Type", "application/json")
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        stall_after = route.get("stallAfter")
        if stall_after is None:
            self.wfile.write(body)
            self.wfile.flush()
            return
        self.wfile.write(body[:stall_after])
        self.wfile.flush()
        time.sleep(route.get("stall", 60))
        self.wfile.write(body[stall_after:])
        self.wfile.flush()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def command(line):
    cmd = json.loads(line)
    kind = cmd.get("cmd")
    with lock:
        if kind == "route":
            body = base64.b64decode(cmd.get("body64", ""))
            routes[cmd["path"]] = {"status": int(cmd.get("status", 200)), "body": body,
                                   "headers": cmd.get("headers") or {}, "delay": float(cmd.get("delay", 0)),
                                   "stallAfter": cmd.get("stallAfter"), "stall": float(cmd.get("stall", 60))}
            return {"ok": True}
        if kind == "clear":
            routes.clear()
            requests.clear()
            return {"ok": True}
        if kind == "log":
            return {"ok": True, "requests": list(requests)}
    return {"ok": False, "error": "unknown command"}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True, help="folder for minted certificates")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--ca")
    p.add_argument("--host", default=HOST, help="loopback address to listen on")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--names", default="", help="extra DNS names of a minted certificate, comma-separated")
    args = p.parse_args()
    if args.cert and args.key and args.ca:
        ca, cert, key = args.ca, args.cert, args.key
    else:
        ca, cert, key = mint_certificates(args.dir, args.host, [n for n in args.names.split(",") if n])

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server((args.host, args.port), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "host": args.host, "ca": ca}), flush=True)

    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            reply = command(line)
        except Exception as e:  # a malformed command is the test's bug: say so, keep serving
            reply = {"ok": False, "error": type(e).__name__}
        print(json.dumps(reply), flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
