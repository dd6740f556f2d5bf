#!/usr/bin/python3
# FTP / FTPS (explicit TLS on the control port) server for the transfer tests.
# Prints "PORT <n>" once it listens on 127.0.0.1; stops on SIGTERM or when stdin closes.
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_DTPHandler, TLS_FTPHandler


class HandshakingTLS_DTPHandler(TLS_DTPHandler):
    """libcurl starts TLS on a passive data connection before it sends the transfer command; the
    stock handler takes that early ClientHello for a hang-up and closes the connection."""

    def readable(self):
        if self._ssl_accepting:
            return True
        return super().readable()
from pyftpdlib.servers import ThreadedFTPServer


def hostile(base, final_delay, quit_delay, final_drip):
    """A server that holds back the final reply of a transfer (the "226" after the file's bytes)
    or its answer to QUIT for that many seconds, while it keeps the connection open; or one that
    drips lines of its final reply (every half second) for that many seconds before its end."""

    class Hostile(base):
        def respond(self, resp, logfun=logging.debug):
            if final_delay and resp.startswith("226"):
                self.ioloop.call_later(final_delay, self._late, resp, logfun)
                return
            if final_drip and resp.startswith("226"):
                self._drip(resp, logfun, final_drip)
                return
            base.respond(self, resp, logfun)

        def _late(self, resp, logfun):
            if not self._closed:
                base.respond(self, resp, logfun)

        def _drip(self, resp, logfun, left):
            if self._closed:
                return
            if left <= 0:
                base.respond(self, resp, logfun)
                return
            self.push("226-still writing\r\n")
            self.ioloop.call_later(0.5, self._drip, resp, logfun, left - 0.5)

        def ftp_QUIT(self, line):
            if quit_delay:
                self.ioloop.call_later(quit_delay, self._late_quit, line)
                return
            base.ftp_QUIT(self, line)

        def _late_quit(self, line):
            if not self._closed:
                base.ftp_QUIT(self, line)

    return Hostile


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", default="tester")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--throttle", type=int, default=0, help="bytes per second on data connections")
    ap.add_argument("--final-delay", type=float, default=0, help="seconds the reply after a transfer is held back")
    ap.add_argument("--quit-delay", type=float, default=0, help="seconds the answer to QUIT is held back")
    ap.add_argument("--final-drip", type=float, default=0, help="seconds the reply after a transfer is dripped")
    ap.add_argument("--no-size", action="store_true", help="the server knows no SIZE, MDTM nor MLST")
    args = ap.parse_args()

    logging.basicConfig(level=logging.ERROR)
    auth = DummyAuthorizer()
    auth.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    auth.add_anonymous(args.root, perm="elr")
    if args.cert:
        handler = TLS_FTPHandler
        handler.certfile = args.cert
        handler.keyfile = args.key
        handler.tls_control_required = False
        handler.tls_data_required = False
        handler.dtp_handler = HandshakingTLS_DTPHandler
    else:
        handler = FTPHandler
    handler.authorizer = auth
    if args.throttle:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        handler.dtp_handler = dtp
    if args.final_delay or args.quit_delay or args.final_drip:
        handler = hostile(handler, args.final_delay, args.quit_delay, args.final_drip)
    if args.no_size:
        unknown = ("SIZE", "MDTM", "MLST")
        handler = type("NoSize", (handler,),
                       {"proto_cmds": {k: v for k, v in handler.proto_cmds.items() if k not in unknown}})
    handler.permit_foreign_addresses = True
    handler.timeout = 30
    server = ThreadedFTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()

    def watch_stdin():
        try:
            sys.stdin.read()
        finally:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
