#!/usr/bin/python3
"""Mail servers on 127.0.0.1 for the mail tests, and a reader of what they got.

serve MODE OUTDIR [options]: starts the servers, prints "READY <smtp port> <pop port>"
and keeps every message it accepts as OUTDIR/msg-NNNN.eml with a .json beside it
(envelope, whether the session was encrypted, who logged in).
  plain     SMTP, no login
  auth      SMTP with AUTH (PLAIN and LOGIN unless --mechanism picks one),
            offered without TLS; --require-auth refuses mail without a login
  starttls  SMTP offering STARTTLS (--cert/--key) and AUTH
  smtps     SMTP inside TLS from the first byte (--cert/--key), with AUTH
  popsmtp   a POP3 server and an SMTP server that relays only after a POP3 login
  drop      SMTP that hangs up in the middle of the message
The other SMTP modes take --drop-from N [--drop-count M]: they hang up on
the Nth to the (N+M-1)th message of the run and take the others; and
--refuse ADDRESS (repeated): RCPT TO that address gets a permanent 550.
read FILE: prints the parsed message as JSON (Python's email package).
"""
import argparse
import asyncio
import base64
import binascii
import email
import email.utils
import json
import os
import socket
import ssl
import sys
import threading
import time
from email import policy


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Store:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0
        self.lock = threading.Lock()

    def keep(self, data, meta):
        with self.lock:
            self.count += 1
            base = os.path.join(self.outdir, "msg-%04d" % self.count)
        with open(base + ".json.tmp", "w") as f:
            json.dump(meta, f)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(data)
        os.rename(base + ".json.tmp", base + ".json")
        os.rename(base + ".eml.tmp", base + ".eml")


popped = set()


class Handler:
    def __init__(self, store, pop_required=False, drop_from=0, drop_count=0, refused=()):
        self.store = store
        self.refused = {a.lower() for a in refused}
        self.pop_required = pop_required
        self.drop_from = drop_from
        self.drop_count = drop_count
        self.messages_seen = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.pop_required and session.peer[0] not in popped:
            return "550 Relaying denied: log in to POP3 first"
        if address.lower() in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.messages_seen += 1
        if self.drop_from and self.drop_from <= self.messages_seen < self.drop_from + self.drop_count:
            # Gone in the middle of the run: the message is not kept and gets no reply.
            server.transport.abort()
            return "421 gone"
        login = getattr(session, "auth_data", None)
        self.store.keep(envelope.original_content or envelope.content, {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "login": login.decode() if isinstance(login, bytes) else login,
        })
        return "250 Message accepted"


def make_authenticator(user, password):
    from aiosmtpd.smtp import AuthResult, LoginPassword

    def authenticator(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)

    return authenticator


def tls_context(args):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    return ctx


async def pop3_session(reader, writer, user, password):
    peer = writer.get_extra_info("peername")[0]
    writer.write(b"+OK POP3 ready\r\n")
    given = None
    while True:
        line = await reader.readline()
        if not line:
            break
        words = line.decode().strip().split(" ", 1)
        verb = words[0].upper()
        arg = words[1] if len(words) > 1 else ""
        if verb == "CAPA":
            writer.write(b"+OK\r\nUSER\r\n.\r\n")
        elif verb == "USER":
            given = arg
            writer.write(b"+OK\r\n")
        elif verb == "PASS":
            if given == user and arg == password:
                popped.add(peer)
                writer.write(b"+OK logged in\r\n")
            else:
                writer.write(b"-ERR [AUTH] invalid login\r\n")
        elif verb == "QUIT":
            writer.write(b"+OK bye\r\n")
            await writer.drain()
            break
        else:
            writer.write(b"-ERR unknown\r\n")
        await writer.drain()
    writer.close()


async def dropping_session(reader, writer):
    async def reply(text):
        writer.write(text.encode() + b"\r\n")
        await writer.drain()

    await reply("220 peer ESMTP")
    while True:
        line = await reader.readline()
        if not line:
            break
        verb = line.decode(errors="replace").strip().split(" ")[0].upper()
        if verb == "EHLO":
            await reply("250-peer\r\n250 8BITMIME")
        elif verb == "DATA":
            await reply("354 End data with <CR><LF>.<CR><LF>")
            await reader.read(4096)
            writer.transport.abort()
            return
        elif verb == "QUIT":
            await reply("221 bye")
            break
        else:
            await reply("250 OK")
    writer.close()


def serve(args):
    os.makedirs(args.outdir, exist_ok=True)
    store = Store(args.outdir)
    smtp_port = free_port()
    pop_port = 0
    kwargs = {}
    if args.mode in ("auth", "starttls", "smtps"):
        kwargs.update(authenticator=make_authenticator(args.user, args.password), auth_require_tls=False)
        if args.mechanism:
            kwargs["auth_exclude_mechanism"] = [m for m in ("PLAIN", "LOGIN") if m != args.mechanism]
        if args.require_auth:
            # No message without a login: MAIL before AUTH gets 530.
            kwargs["auth_required"] = True
    if args.mode == "starttls":
        kwargs["tls_context"] = tls_context(args)
    if args.mode == "drop":
        loop = asyncio.new_event_loop()
        server = loop.run_until_complete(asyncio.start_server(dropping_session, "127.0.0.1", smtp_port))
        threading.Thread(target=loop.run_forever, daemon=True).start()
    else:
        from aiosmtpd.controller import Controller
        handler = Handler(store, pop_required=args.mode == "popsmtp", drop_from=args.drop_from,
                          drop_count=args.drop_count, refused=args.refuse)
        ssl_context = tls_context(args) if args.mode == "smtps" else None
        controller = Controller(handler, hostname="127.0.0.1", port=smtp_port, ssl_context=ssl_context,
                                **kwargs)
        controller.start()
    if args.mode == "popsmtp":
        pop_port = free_port()
        loop = asyncio.new_event_loop()
        loop.run_until_complete(asyncio.start_server(
            lambda r, w: pop3_session(r, w, args.user, args.password), "127.0.0.1", pop_port))
        threading.Thread(target=loop.run_forever, daemon=True).start()
    print("READY %d %d" % (smtp_port, pop_port), flush=True)
    # Ends when the test closes our standard input or kills us.
    sys.stdin.read()
    os._exit(0)


def uu_blocks(text):
    blocks, current, name = [], None, None
    for line in text.splitlines():
        if current is None and line.startswith("begin "):
            current, name = bytearray(), line.split(" ", 2)[2]
        elif current is not None and line == "end":
            blocks.append({"name": name, "data": base64.b64encode(bytes(current)).decode()})
            current = None
        elif current is not None and line:
            current += binascii.a2b_uu(line)
    return blocks


def read(path):
    with open(path, "rb") as f:
        raw = f.read()
    # As a mailbox keeps it: local line ends.
    msg = email.message_from_bytes(raw.replace(b"\r\n", b"\n"), policy=policy.default)
    body = msg.get_body(preferencelist=("plain", "html"))
    text = body.get_content() if body is not None else ""
    out = {
        "from": str(msg["From"]),
        "from_name": msg["From"].addresses[0].display_name,
        "from_addr": msg["From"].addresses[0].addr_spec,
        "to": [{"name": a.display_name, "addr": a.addr_spec} for a in msg["To"].addresses],
        "reply_to": msg["Reply-To"].addresses[0].addr_spec if msg["Reply-To"] else "",
        "subject": str(msg["Subject"]),
        "x_priority": str(msg["X-Priority"] or ""),
        "importance": str(msg["Importance"] or ""),
        "list_unsubscribe": str(msg["List-Unsubscribe"] or ""),
        "notification_to": email.utils.parseaddr(str(msg["Disposition-Notification-To"] or ""))[1],
        "content_type": msg.get_content_type(),
        "body_type": body.get_content_type() if body is not None else "",
        "body": text,
        "defects": [str(d) for d in msg.defects],
        "attachments": [{
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset() or "",
            "data": base64.b64encode(part.get_payload(decode=True)).decode(),
        } for part in msg.iter_attachments()],
        "uu": uu_blocks(text),
        "max_line": max(len(line) for line in raw.split(b"\r\n")),
    }
    json.dump(out, sys.stdout)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("serve")
    s.add_argument("mode", choices=["plain", "auth", "starttls", "smtps", "popsmtp", "drop"])
    s.add_argument("outdir")
    s.add_argument("--user", default="cajero")
    s.add_argument("--password", default="")
    s.add_argument("--mechanism", default="")
    s.add_argument("--require-auth", action="store_true",
                   help="auth, starttls, smtps: refuse every message sent without a login (530)")
    s.add_argument("--cert")
    s.add_argument("--key")
    s.add_argument("--drop-from", type=int, default=0,
                   help="hang up on the Nth message (counted from 1) and the next ones of --drop-count")
    s.add_argument("--drop-count", type=int, default=1)
    s.add_argument("--refuse", action="append", default=[],
                   help="answer RCPT TO this address with 550 (unknown user)")
    r = sub.add_parser("read")
    r.add_argument("file")
    args = parser.parse_args()
    if args.command == "serve":
        serve(args)
    else:
        read(args.file)


if __name__ == "__main__":
    main()
