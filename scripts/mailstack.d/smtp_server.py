"""Submission server of the local mail stack.

Two listeners on loopback ports (free ones unless given): one that requires STARTTLS and one with implicit TLS. Both require
AUTH PLAIN or LOGIN against the stack's passwd file. Each local recipient is delivered into Dovecot over
LMTP; recipients outside the test domain are accepted and kept in DIR/smtp/ only (nothing leaves loopback).
Every accepted message is also written to DIR/smtp/NNNN.eml with its envelope in NNNN.json.
With --oauth-introspection it also accepts OAUTHBEARER (RFC 7628) and XOAUTH2, asking that endpoint (RFC 7662)
whether the bearer token is live and for which address; a refused token gets the error challenge, and the
535 follows the client's answer to it.
"""

import argparse
import asyncio
import base64
import binascii
import json
import logging
import os
import shutil
import signal
import smtplib
import ssl
import urllib.parse
import urllib.request
import warnings

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

warnings.simplefilter("ignore")
log = logging.getLogger("mailstack.smtp")


def read_passwd(path):
    users = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(":")
            if len(fields) >= 2 and fields[1].startswith("{PLAIN}"):
                users[fields[0].lower()] = fields[1][len("{PLAIN}"):]
    return users


class Authenticator:
    def __init__(self, passwd_path):
        self.passwd_path = passwd_path

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        login = auth_data.login.decode("utf-8", "replace").lower()
        password = auth_data.password.decode("utf-8", "replace")
        users = read_passwd(self.passwd_path)
        ok = login in users and users[login] == password
        log.info("AUTH %s %s", mechanism, "accepted" if ok else "rejected")
        return AuthResult(success=ok, handled=False, auth_data=login if ok else None)


def bearer_of(mechanism, blob):
    """(user, token) from an OAUTHBEARER or XOAUTH2 initial response; None when malformed."""
    text = blob.decode("utf-8", "replace")
    user = token = None
    if mechanism == "OAUTHBEARER":
        header, _, rest = text.partition("\x01")
        for part in header.split(","):
            if part.startswith("a="):
                user = part[2:].replace("=2C", ",").replace("=3D", "=")
        pairs = rest.split("\x01")
    else:
        pairs = text.split("\x01")
    for pair in pairs:
        key, _, value = pair.partition("=")
        if key == "user":
            user = value
        elif key == "auth" and value.lower().startswith("bearer "):
            token = value[len("bearer "):]
    return (user, token) if user and token else None


def token_owner(introspection, token):
    form = urllib.parse.urlencode({"token": token}).encode()
    try:
        with urllib.request.urlopen(introspection, data=form, timeout=10) as reply:
            answer = json.loads(reply.read())
    except (OSError, ValueError):
        return None
    return answer.get("email", "").lower() if answer.get("active") is True else None


class DeliveringHandler:
    def __init__(self, args):
        self.args = args
        self.spool = os.path.join(args.dir, "smtp")
        os.makedirs(self.spool, exist_ok=True)
        self.counter = 0

    def local_users(self):
        return read_passwd(self.args.passwd)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        address_l = address.lower()
        domain = address_l.rpartition("@")[2]
        if domain == self.args.domain and address_l not in self.local_users():
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content or envelope.content
        if isinstance(data, str):
            data = data.encode("utf-8")
        self.counter += 1
        stem = os.path.join(self.spool, "%04d" % self.counter)
        with open(stem + ".eml", "wb") as f:
            f.write(data)
        meta = {
            "mailFrom": envelope.mail_from,
            "rcptTos": envelope.rcpt_tos,
            "authUser": session.auth_data,
            "tls": session.ssl is not None or server.transport.get_extra_info("sslcontext") is not None,
        }
        with open(stem + ".json", "w", encoding="utf-8") as f:
            json.dump(meta, f)
        local = [r for r in envelope.rcpt_tos if r.lower() in self.local_users()]
        loop = asyncio.get_running_loop()
        try:
            await loop.run_in_executor(None, self.deliver, envelope.mail_from, local, data)
        except Exception as e:  # the client sees a temporary failure, the log the kind
            log.error("LMTP delivery failed: %s", type(e).__name__)
            return "451 4.3.0 Local delivery failed"
        return "250 2.0.0 Message accepted"

    def deliver(self, mail_from, recipients, data):
        # One LMTP transaction per recipient: smtplib reads only one reply after DATA.
        for rcpt in recipients:
            lmtp = smtplib.LMTP(self.args.lmtp)
            try:
                lmtp.sendmail(mail_from or "", [rcpt], data)
            finally:
                try:
                    lmtp.quit()
                except smtplib.SMTPException:
                    pass


class BearerHandler(DeliveringHandler):
    """Adds the bearer-token mechanisms (found by aiosmtpd through their auth_ names)."""

    async def auth_OAUTHBEARER(self, server, args):
        return await self.bearer(server, args, "OAUTHBEARER")

    async def auth_XOAUTH2(self, server, args):
        return await self.bearer(server, args, "XOAUTH2")

    async def bearer(self, server, args, mechanism):
        if len(args) > 1:
            try:
                blob = base64.b64decode(args[1], validate=True)
            except binascii.Error:
                return AuthResult(success=False, handled=False)
        else:
            blob = await server.challenge_auth("")
            if blob is MISSING:
                return AuthResult(success=False, handled=True)
        parsed = bearer_of(mechanism, blob)
        owner = None
        if parsed:
            loop = asyncio.get_running_loop()
            owner = await loop.run_in_executor(None, token_owner, self.args.oauth_introspection, parsed[1])
        ok = owner is not None and owner == parsed[0].lower()
        log.info("AUTH %s %s", mechanism, "accepted" if ok else "rejected")
        if ok:
            return AuthResult(success=True, handled=False, auth_data=owner)
        # RFC 7628 3.2.2: the error travels in a challenge; the client's answer to it ends the exchange.
        error = json.dumps({"status": "invalid_token", "schemes": "bearer"})
        if await server.challenge_auth(error) is MISSING:
            return AuthResult(success=False, handled=True)
        return AuthResult(success=False, handled=False)


def server_context(args):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    return ctx


async def watch_owner(args):
    # The stack must not outlive the program that started it, even if that program crashed.
    while True:
        await asyncio.sleep(0.5)
        try:
            os.kill(args.owner_pid, 0)
        except ProcessLookupError:
            break
        except PermissionError:
            pass
    log.info("owner gone; stopping the stack")
    # Dovecot's group, and Cyrus' when the stack has one.
    for pgid_file in (args.pgid_file, os.path.join(args.dir, "cyrus.pgid")):
        try:
            with open(pgid_file) as f:
                os.killpg(int(f.read()), signal.SIGKILL)
        except (OSError, ValueError):
            pass
    # Nobody is left to clean up the folder either.
    await asyncio.sleep(0.2)
    shutil.rmtree(args.dir, ignore_errors=True)
    os.killpg(os.getpgrp(), signal.SIGKILL)


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--passwd", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--lmtp", required=True)
    p.add_argument("--domain", required=True)
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--ready-file", required=True)
    p.add_argument("--owner-pid", type=int, default=0)
    p.add_argument("--pgid-file", required=True, help="holds the process group of Dovecot")
    p.add_argument("--starttls-port", type=int, default=0)
    p.add_argument("--tls-port", type=int, default=0)
    p.add_argument("--oauth-introspection", help="accept bearer tokens that this endpoint vouches for")
    args = p.parse_args()
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(name)s %(message)s")
    logging.getLogger("mail.log").setLevel(logging.WARNING)

    loop = asyncio.get_running_loop()
    handler = BearerHandler(args) if args.oauth_introspection else DeliveringHandler(args)
    auth = Authenticator(args.passwd)
    ctx = server_context(args)
    common = dict(hostname="localhost", ident="Quillmar test SMTP", authenticator=auth, auth_required=True,
                  data_size_limit=128 * 1024 * 1024, enable_SMTPUTF8=True, loop=loop)

    starttls = await loop.create_server(
        lambda: SMTP(handler, tls_context=ctx, require_starttls=True, auth_require_tls=True, **common),
        host=args.host, port=args.starttls_port)
    implicit = await loop.create_server(
        lambda: SMTP(handler, auth_require_tls=False, **common),
        host=args.host, port=args.tls_port, ssl=ctx)
    ports = {"starttlsPort": starttls.sockets[0].getsockname()[1],
             "tlsPort": implicit.sockets[0].getsockname()[1],
             "pid": os.getpid()}
    tmp = args.ready_file + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(ports, f)
    os.replace(tmp, args.ready_file)
    log.info("listening")
    if args.owner_pid:
        await watch_owner(args)
    else:
        await asyncio.Event().wait()


if __name__ == "__main__":
    asyncio.run(main())
