#!/usr/bin/env python3
"""A scripted HTTPS server on loopback for the registry and installer-download tests.

Started by tests/support/https_registry.cpp. It prints one JSON line when it listens:
    {"port": 40123, "host": "127.0.0.2", "ca": "/tmp/.../ca.crt"}
and then reads commands from standard input, one JSON object a line, answering each with one JSON line:
    {"cmd": "route", "path": "/api/v1/providers", "status": 200, "body64": "...", "headers": {...},
     "delay": 0.5, "stallAfter": 100, "stall": 30}
    {"cmd": "clear"}                 forget every route and the request log
    {"cmd": "log"}                   -> {"requests": [{"method", "path", "query", "headers": {...}}, ...]}
    {"cmd": "oauth", "deny": false, "expiresIn": 3600, "revoke": false, "revokeAccess": false}
                                     the OAuth authorization server at /oauth/authorize and /oauth/token
The start line also names "introspection": a plain-HTTP listener on 127.0.0.1 where the mail servers check
access tokens (RFC 7662: POST token=... to /introspect answers {"active": true, "email": ...} or
{"active": false}). It is loopback only and carries no certificate, so that Dovecot needs no trust setup.
End of input stops the server, so it never outlives the test program.

A path without a route answers 404. "delay" waits before the status line; "stallAfter" sends that many bytes
of the body and then stops sending for "stall" seconds (a stalled transfer).
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import secrets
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
# The OAuth 2.0 authorization server role (/authorize, /token): codes waiting for their exchange, the refresh
# and access tokens handed out with the address they were granted for ("login_hint" stands for the user who
# signs in), and what the test set ("deny": the user says no; "expiresIn": access-token lifetime).
oauth = {"codes": {}, "refresh": {}, "access": {}, "deny": False, "expiresIn": 3600}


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
        if route is None and url.path == "/oauth/authorize":
            route = authorize(urllib.parse.parse_qs(url.query))
        if route is None:
            route = {"status": 404, "body": b"", "headers": {}}
        try:
            self.answer(route)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("ascii"))
        with lock:
            requests.append({"method": "POST", "path": url.path, "query": form.get("grant_type", [""])[0],
                             "headers": {k.lower(): v for k, v in self.headers.items()}})
        route = token(form) if url.path == "/oauth/token" else {"status": 404, "body": b"", "headers": {}}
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


def one(params, name):
    values = params.get(name) or [""]
    return values[0]


def authorize(params):
    """The user's consent, given at once: a redirect back to the client with a code (or the refusal)."""
    redirect, state = one(params, "redirect_uri"), one(params, "state")
    ok = (one(params, "response_type") == "code" and one(params, "code_challenge_method") == "S256"
          and one(params, "code_challenge") and redirect.startswith("http://127.0.0.1:"))
    if not ok:
        return {"status": 400, "body": b"bad authorization request", "headers": {"Content-Type": "text/plain"}}
    with lock:
        if oauth["deny"]:
            answer = {"error": "access_denied", "state": state}
        else:
            code = secrets.token_urlsafe(16)
            oauth["codes"][code] = {"challenge": one(params, "code_challenge"), "redirect": redirect,
                                    "client": one(params, "client_id"), "user": one(params, "login_hint")}
            answer = {"code": code, "state": state}
    location = redirect + "?" + urllib.parse.urlencode(answer)
    return {"status": 302, "body": b"", "headers": {"Location": location, "Content-Type": "text/plain"}}


def token(form):
    """Codes are good once, for the verifier of their challenge; refresh tokens until revoked."""
    grant = one(form, "grant_type")
    with lock:
        if grant == "authorization_code":
            waiting = oauth["codes"].pop(one(form, "code"), None)
            verifier = one(form, "code_verifier").encode("ascii")
            challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=").decode("ascii")
            ok = (waiting is not None and waiting["challenge"] == challenge
                  and waiting["redirect"] == one(form, "redirect_uri") and waiting["client"] == one(form, "client_id"))
            user = waiting["user"] if ok else None
        elif grant == "refresh_token":
            user = oauth["refresh"].get(one(form, "refresh_token"))
            ok = user is not None
        else:
            ok = False
        if not ok:
            body = {"error": "invalid_grant"}
        else:
            access = secrets.token_urlsafe(24)
            oauth["access"][access] = {"user": user, "expires": time.time() + oauth["expiresIn"]}
            body = {"access_token": access, "token_type": "Bearer", "expires_in": oauth["expiresIn"]}
            if grant == "authorization_code":
                refresh = secrets.token_urlsafe(24)
                oauth["refresh"][refresh] = user
                body["refresh_token"] = refresh
    return {"status": 200 if ok else 400, "body": json.dumps(body).encode(), "headers": {}}


def introspect(form):
    """RFC 7662: whether an access token is live, and for whom."""
    with lock:
        grant = oauth["access"].get(one(form, "token"))
        if grant is None or grant["expires"] <= time.time():
            return {"active": False}
        return {"active": True, "email": grant["user"], "token_type": "Bearer", "exp": int(grant["expires"])}


class IntrospectionHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("ascii"))
        with lock:
            requests.append({"method": "POST", "path": "/introspect", "query": "", "headers": {}})
        body = json.dumps(introspect(form)).encode()
        self.send_response(200 if self.path == "/introspect" else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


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
        if kind == "oauth":
            oauth["deny"] = bool(cmd.get("deny", False))
            oauth["expiresIn"] = int(cmd.get("expiresIn", 3600))
            if cmd.get("revoke"):
                oauth["refresh"].clear()
            if cmd.get("revokeAccess"):
                oauth["access"].clear()
            return {"ok": True}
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
    introspection = Server(("127.0.0.1", 0), IntrospectionHandler)
    threading.Thread(target=introspection.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "host": args.host, "ca": ca,
                      "introspection": "http://127.0.0.1:%d/introspect" % introspection.server_address[1]}),
          flush=True)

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
