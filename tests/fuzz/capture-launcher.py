#!/usr/bin/env python3
"""Stands in for the printer launcher of the peer scripts (ipptool-peer.sh, cups-peer.sh) and
records what real clients send, to refresh the fuzz seed corpus:

    SEED_DIR=DIR SEED_CLIENT=NAME capture-launcher.py LAUNCHER --addr 127.0.0.1:PORT ...

It starts LAUNCHER (the real printer) on a free port, answers on PORT itself, passes every
request through unchanged, and writes each IPP request body (the message and the start of
any document, at most 4 KiB) to DIR as NAME-OPERATION-SHA.ipp, one file per distinct body.
"""
import hashlib
import http.client
import os
import signal
import socket
import socketserver
import subprocess
import sys
from http.server import BaseHTTPRequestHandler

OPS = {0x02: "print-job", 0x04: "validate-job", 0x05: "create-job", 0x06: "send-document",
       0x08: "cancel-job", 0x09: "get-job-attributes", 0x0A: "get-jobs",
       0x0B: "get-printer-attributes", 0x39: "cancel-my-jobs", 0x3B: "close-job",
       0x3C: "identify-printer"}
SEED_BYTES = 4096


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    launcher, args = sys.argv[1], sys.argv[2:]
    addr = args[args.index("--addr") + 1]
    host, port = addr.rsplit(":", 1)
    inner = free_port()
    args[args.index("--addr") + 1] = f"{host}:{inner}"
    printer = subprocess.Popen([launcher] + args, stdout=subprocess.PIPE, text=True)
    for line in printer.stdout:
        if "ready" in line:
            break
    seeds, client = os.environ["SEED_DIR"], os.environ.get("SEED_CLIENT", "client")
    os.makedirs(seeds, exist_ok=True)

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def body(self):
            if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
                out = b""
                while True:
                    size = int(self.rfile.readline().split(b";")[0], 16)
                    if size == 0:
                        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                            pass
                        return out
                    out += self.rfile.read(size)
                    self.rfile.readline()
            return self.rfile.read(int(self.headers.get("Content-Length", 0)))

        def forward(self, method):
            data = self.body() if method == "POST" else b""
            if method == "POST" and len(data) >= 8:
                seed = data[:SEED_BYTES]
                op = OPS.get(int.from_bytes(data[2:4], "big"), "op%04x" % int.from_bytes(data[2:4], "big"))
                name = f"{client}-{op}-{hashlib.sha256(seed).hexdigest()[:12]}.ipp"
                with open(os.path.join(seeds, name), "wb") as f:
                    f.write(seed)
            conn = http.client.HTTPConnection("127.0.0.1", inner, timeout=60)
            headers = {k: v for k, v in self.headers.items()
                       if k.lower() not in ("transfer-encoding", "expect", "content-length", "connection")}
            conn.request(method, self.path, body=data if method == "POST" else None, headers=headers)
            resp = conn.getresponse()
            payload = resp.read()
            self.send_response(resp.status)
            for k, v in resp.getheaders():
                if k.lower() not in ("content-length", "connection", "transfer-encoding"):
                    self.send_header(k, v)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            if method != "HEAD":
                self.wfile.write(payload)

        def do_POST(self):
            self.forward("POST")

        def do_GET(self):
            self.forward("GET")

        def do_HEAD(self):
            self.forward("HEAD")

    class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
        allow_reuse_address = True
        daemon_threads = True

    # The peer scripts end their launcher with SIGTERM: take the printer along.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with Server((host, int(port)), Handler) as server:
        print("ready", flush=True)
        try:
            server.serve_forever()
        finally:
            printer.terminate()


if __name__ == "__main__":
    main()
