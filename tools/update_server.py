#!/usr/bin/env python3
"""Test update server: answers the check-upgrade script and serves image files over HTTP on
loopback, logs every request, and misbehaves on command.  See tools/README-update-server.md."""

import argparse
import gzip
import hashlib
import json
import os
import select
import shutil
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

sys.dont_write_bytecode = True

CHECK_PATH = "/quillon/kv_checkupgrade.php"
IMAGE_PREFIX = "/quillon/images/"
CONTROL_PATH = "/__control"
MAGIC = b"md5_check-v1.0.0"
SIGNATURE_SUFFIX = ".minisig"
COMMENT_PREFIX = "quillon-firmware"
MAX_HEAD = 65536
HOLD_LIMIT = 60.0  # no connection is held open longer than this

FAULT_KINDS = {
    "status": "answer with status code=N (404, 500, ...)",
    "redirect": "hops=N redirects first; relative=0 absolute URL, 1 '/path', 2 'name' beside",
    "body": "text=... (percent-encoded) replaces the body",
    "no-length": "no Content-Length; the body ends when the connection closes",
    "gzip": "Content-Encoding: gzip, body compressed",
    "deflate": "Content-Encoding: deflate, zlib-wrapped (raw=1: raw deflate stream)",
    "bad-gzip": "Content-Encoding: gzip over a body that is not gzip",
    "long-head": "head of size=N bytes (default 1100) through padding fields",
    "not-http": "a head whose status line does not begin with HTTP",
    "silent": "read the request, then send nothing and hold the connection",
    "stall": "send the head and after=N body bytes, then hold the connection",
    "truncate": "announce the whole body, send after=N bytes, close",
    "wrong-size": "serve delta=N bytes more (or fewer, N < 0), announced honestly",
    "bad-digest": "append a trailer whose digest is wrong",
    "trickle": "send bytes=N every interval=S seconds",
    "reset": "send the head and after=N body bytes, then reset the connection",
    "hold": "answer normally, then keep the connection open",
    "sig-missing": "no signature: 404 for the .minisig",
    "sig-untrusted": "the signature is made with the untrusted key",
    "sig-other-bytes": "the signature is made over other bytes than the image as served",
    "sig-comment": "type=/subtype=/kind=/version= replace that part of the trusted comment; "
                   "text=... replaces all of it",
    "sig-huge": "the signature file is padded to size=N bytes (default 1 MiB)",
    "sig-truncate": "the signature file is cut to after=N bytes (default half), announced so",
}

HELP = """commands (one per line, answered with one line 'ok ...' or 'error ...'):
  offer key=TYPE/SUBTYPE rom=VERSION:FILE flash=VERSION:FILE   set the offer ('default' key too)
  set trailer=0|1           append the 48-byte MD5 trailer to served images (default 1)
  fault KIND [target=check|images|signatures|all|/path] [count=N] [param=value ...]
  clear                     drop every fault
  requests                  number of requests logged so far
  help | quit
fault kinds:
""" + "".join("  %-11s %s\n" % kv for kv in FAULT_KINDS.items())


def parse_args_line(words):
    params = {}
    for word in words:
        if "=" not in word:
            raise ValueError("expected key=value, got %r" % word)
        key, value = word.split("=", 1)
        params[key] = urllib.parse.unquote(value)
    return params


class Fault:
    def __init__(self, kind, params):
        if kind not in FAULT_KINDS:
            raise ValueError("unknown fault %r" % kind)
        self.kind = kind
        # A signature's fault applies to the signature requests unless told otherwise.
        self.target = params.pop("target", "signatures" if kind.startswith("sig-") else "all")
        count = params.pop("count", "")
        self.remaining = int(count) if count else None
        self.params = params

    def matches(self, path):
        if self.target == "all":
            return True
        if self.target == "check":
            return path == CHECK_PATH
        if self.target == "images":
            return path.startswith(IMAGE_PREFIX) and not path.endswith(SIGNATURE_SUFFIX)
        if self.target == "signatures":
            return path.startswith(IMAGE_PREFIX) and path.endswith(SIGNATURE_SUFFIX)
        return path == self.target

    def num(self, key, default):
        return float(self.params[key]) if key in self.params else default

    def describe(self):
        extra = "".join(" %s=%s" % kv for kv in sorted(self.params.items()))
        return "%s target=%s%s" % (self.kind, self.target, extra)


class State:
    """What the server knows: images, offers, faults, the request log.  Shared by the threads."""

    def __init__(self, images, offers, log_path, trailer, signer=None):
        self.lock = threading.Lock()
        self.signer = signer
        self.asked = ("", "")  # type and subtype of the last check request
        self.images = images
        self.offers = offers
        self.trailer = trailer
        self.faults = []
        self.count = 0
        self.start = time.monotonic()
        self.log = open(log_path, "a", encoding="utf-8") if log_path else None
        self.digests = {}
        self.stopping = threading.Event()
        self.port = 0

    def take_faults(self, path):
        with self.lock:
            taken = [f for f in self.faults if f.matches(path)]
            for f in taken:
                if f.remaining is not None:
                    f.remaining -= 1
            self.faults = [f for f in self.faults if f.remaining is None or f.remaining > 0]
            return taken

    def record(self, method, target, raw, faults, client):
        entry = {
            "t": round(time.monotonic() - self.start, 4),
            "method": method,
            "path": target,
            "raw": raw.hex(),
            "faults": ",".join(f.kind for f in faults),
            "client": client,
        }
        with self.lock:
            self.count += 1
            if self.log:
                self.log.write(json.dumps(entry, separators=(",", ":")) + "\n")
                self.log.flush()
            else:
                sys.stderr.write("%s %s %s\n" % (method, target, entry["faults"]))

    def image_path(self, name):
        # Subfolders are allowed ("rom/fw.bin"), so that two images may share a file name.
        if not name or "\\" in name or any(p in ("", ".", "..") for p in name.split("/")):
            return None
        path = os.path.join(self.images, name)
        return path if os.path.isfile(path) else None

    def trailer_for(self, path):
        info = os.stat(path)
        key = (path, info.st_size, info.st_mtime_ns)
        with self.lock:
            cached = self.digests.get(key)
        if cached is None:
            md5 = hashlib.md5()
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    md5.update(block)
            cached = MAGIC + md5.hexdigest().encode()
            with self.lock:
                self.digests[key] = cached
        return cached

    def served_size(self, name):
        path = self.image_path(name)
        if path is None:
            return 0
        return os.path.getsize(path) + (len(MAGIC) + 32 if self.trailer else 0)

    def served_bytes(self, name):
        """The image as it is served: the file, then the trailer when that is on."""
        path = self.image_path(name)
        if path is None:
            return None
        with open(path, "rb") as f:
            data = f.read()
        return data + (self.trailer_for(path) if self.trailer else b"")

    def binding_for(self, name):
        """What the offers say of an image: type, subtype, kind, version; the default offer is
        signed for the ScanTool that asked last."""
        with self.lock:
            for key, entry in self.offers.items():
                for kind in ("rom", "flash"):
                    item = entry.get(kind, {})
                    if item.get("file") == name:
                        device = self.asked if key == "default" else tuple(
                            (key.split("/", 1) + [""])[:2])
                        return {"type": device[0], "subtype": device[1], "kind": kind,
                                "version": item.get("version", "")}
        return None

    def offer_reply(self, body):
        form = urllib.parse.parse_qs(body.decode("latin-1"), keep_blank_values=True)
        asked = (form.get("types", [""])[0], form.get("subtype", [""])[0])
        key = "%s/%s" % asked
        with self.lock:
            self.asked = asked
            entry = self.offers.get(key) or self.offers.get("default")
        if not entry:
            return ("no offer for %s" % key).encode()
        parts = ["ok"]
        for kind in ("rom", "flash"):
            item = entry.get(kind, {})
            name = item.get("file", "")
            parts += [item.get("version", ""), IMAGE_PREFIX + name, str(self.served_size(name))]
        return "|".join(parts).encode()


class Signer:
    """Signs served images on the fly with the minisign tool: a trusted key, whose public half
    lies alone in <dir>/keys/ (the folder the program is told to trust), and an untrusted one."""

    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.keys = os.path.join(self.folder, "keys")
        secret = os.path.join(self.folder, "secret")
        os.makedirs(self.keys, exist_ok=True)
        os.makedirs(secret, exist_ok=True)
        self.trusted = os.path.join(secret, "trusted.key")
        self.untrusted = os.path.join(secret, "untrusted.key")
        if not os.path.exists(self.trusted):
            self.generate(os.path.join(self.keys, "quillon-test.pub"), self.trusted)
        if not os.path.exists(self.untrusted):
            self.generate(os.path.join(secret, "untrusted.pub"), self.untrusted)
        self.cache = {}
        self.lock = threading.Lock()

    @staticmethod
    def generate(public, secret):
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", public, "-s", secret],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def sign(self, data, comment, untrusted=False):
        key = (hashlib.sha256(data).hexdigest(), comment, untrusted)
        with self.lock:
            if key in self.cache:
                return self.cache[key]
        with tempfile.TemporaryDirectory() as scratch:
            message = os.path.join(scratch, "image")
            with open(message, "wb") as f:
                f.write(data)
            subprocess.run(["minisign", "-S", "-s", self.untrusted if untrusted else self.trusted,
                            "-m", message, "-t", comment], check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(message + SIGNATURE_SUFFIX, "rb") as f:
                signature = f.read()
        with self.lock:
            self.cache[key] = signature
        return signature


def signature_content(state, name, faults):
    """The bytes of <name>.minisig: the stored file beside the image, else one made now (with
    the faults applied); None when there is none."""
    stored = state.image_path(name + SIGNATURE_SUFFIX)
    if stored is not None and not faults:
        with open(stored, "rb") as f:
            return f.read()
    if "sig-missing" in faults:
        return None
    if stored is not None:
        with open(stored, "rb") as f:
            content = f.read()
    else:
        data = state.served_bytes(name)
        binding = state.binding_for(name)
        if state.signer is None or data is None or binding is None:
            return None
        if "sig-comment" in faults:
            binding.update({k: v for k, v in faults["sig-comment"].params.items()
                            if k in binding})
        comment = "%s type=%s subtype=%s kind=%s version=%s" % (
            COMMENT_PREFIX, binding["type"], binding["subtype"], binding["kind"],
            binding["version"])
        if "sig-comment" in faults and "text" in faults["sig-comment"].params:
            comment = faults["sig-comment"].params["text"]
        if "sig-other-bytes" in faults:
            data = bytes([data[0] ^ 0xFF]) + data[1:] if data else b"x"
        content = state.signer.sign(data, comment, untrusted="sig-untrusted" in faults)
    if "sig-huge" in faults:
        size = int(faults["sig-huge"].num("size", 1 << 20))
        content = content + b"#" * max(size - len(content), 0)
    if "sig-truncate" in faults:
        content = content[:int(faults["sig-truncate"].num("after", len(content) // 2))]
    return content


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.request.settimeout(HOLD_LIMIT)
        self.handshake_failed = False
        if isinstance(self.request, ssl.SSLSocket):
            try:
                self.request.do_handshake()
            except (OSError, ValueError):
                self.handshake_failed = True

    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.request.recv(4096)
            if not chunk:
                return None
            data += chunk
            if len(data) > MAX_HEAD:
                return None
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        parts = lines[0].decode("latin-1").split(" ")
        method, target = (parts + ["", ""])[:2]
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip() or b"0")
        while len(rest) < length:
            chunk = self.request.recv(4096)
            if not chunk:
                break
            rest += chunk
        if method == "POST":
            # The client sends four more bytes after the body; they belong to what it sent.
            deadline = time.monotonic() + 0.2
            while len(rest) < length + 4 and time.monotonic() < deadline:
                ready, _, _ = select.select([self.request], [], [], 0.02)
                if ready:
                    chunk = self.request.recv(4096)
                    if not chunk:
                        break
                    rest += chunk
        return method, target, head + b"\r\n\r\n" + rest, rest[:length]

    def handle(self):
        state = self.server.state
        if self.handshake_failed:
            return
        try:
            request = self.read_request()
        except (OSError, ValueError):
            return
        if request is None:
            return
        method, target, raw, body = request
        path, _, query = target.partition("?")
        if path == CONTROL_PATH:
            command = urllib.parse.parse_qs(query).get("cmd", [""])[0]
            self.send_plain(200, run_command(state, command).encode() + b"\n")
            return
        query_args = urllib.parse.parse_qs(query)
        hop = int(query_args.get("hop", ["0"])[0] or 0)
        faults = [] if hop else state.take_faults(path)
        state.record(method, target, raw, faults, self.client_address[0])
        by_kind = {f.kind: f for f in faults}
        try:
            self.respond(state, method, path, query_args, hop, body, by_kind)
        except OSError:
            pass

    def send_plain(self, status, body):
        head = "HTTP/1.0 %d X\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n" % (
            status, len(body))
        self.request.sendall(head.encode() + body)

    def redirect(self, state, path, hop, hops, relative, scheme=None, port=None):
        query = "hop=%d&hops=%d&rel=%d" % (hop, hops, relative)
        if relative == 0:
            location = "%s://127.0.0.1:%d%s?%s" % (scheme or self.server.scheme, port or state.port,
                                                   path, query)
        elif relative == 1:
            location = "%s?%s" % (path, query)
        else:
            location = "%s?%s" % (path.rsplit("/", 1)[-1], query)
        head = "HTTP/1.0 302 Found\r\nLocation: %s\r\nContent-Length: 9\r\n\r\n" % location
        self.request.sendall(head.encode() + b"redirect\n")

    def respond(self, state, method, path, query, hop, body, faults):
        redirect = faults.get("redirect")
        if redirect:
            hops = int(redirect.num("hops", 1))
            return self.redirect(state, path, 1, hops, int(redirect.num("relative", 0)),
                                 redirect.params.get("scheme"),
                                 int(redirect.num("port", 0)) or None)
        if hop:
            hops = int(query.get("hops", ["1"])[0])
            if hop < hops:
                return self.redirect(state, path, hop + 1, hops, int(query.get("rel", ["0"])[0]))

        status, reason, content, file_path, trailer = 200, "OK", b"", None, b""
        if path == CHECK_PATH:
            content = state.offer_reply(body)
        elif path.startswith(IMAGE_PREFIX) and path.endswith(SIGNATURE_SUFFIX):
            content = signature_content(
                state, path[len(IMAGE_PREFIX):-len(SIGNATURE_SUFFIX)],
                {k: f for k, f in faults.items() if k.startswith("sig-")})
            if content is None:
                status, reason, content = 404, "Not Found", b"not found\n"
        elif path.startswith(IMAGE_PREFIX):
            file_path = state.image_path(path[len(IMAGE_PREFIX):])
            if file_path is None:
                status, reason, content = 404, "Not Found", b"not found\n"
            elif state.trailer or "bad-digest" in faults:
                trailer = state.trailer_for(file_path)
                if "bad-digest" in faults:
                    digit = trailer[len(MAGIC):len(MAGIC) + 1]
                    trailer = MAGIC + (b"1" if digit == b"0" else b"0") + trailer[len(MAGIC) + 1:]
        else:
            status, reason, content = 404, "Not Found", b"not found\n"
        if "status" in faults:
            status, reason = int(faults["status"].num("code", 500)), "Fault"
            content, file_path, trailer = b"fault\n", None, b""
        if "body" in faults:
            content, file_path, trailer = faults["body"].params.get("text", "").encode(
                "latin-1"), None, b""

        needs_bytes = any(k in faults for k in (
            "gzip", "deflate", "bad-gzip", "wrong-size", "trickle", "stall", "truncate", "reset"))
        if file_path is not None and needs_bytes:
            with open(file_path, "rb") as f:
                content = f.read()
            content += trailer
            file_path, trailer = None, b""
        if "wrong-size" in faults:
            delta = int(faults["wrong-size"].num("delta", 1))
            content = content + b"\xA5" * delta if delta >= 0 else content[:delta]

        fields = [("Content-Type", "text/plain" if path == CHECK_PATH else
                   "application/octet-stream")]
        if "gzip" in faults:
            content = gzip.compress(content)
            fields.append(("Content-Encoding", "gzip"))
        elif "deflate" in faults:
            if faults["deflate"].num("raw", 0):
                packer = zlib.compressobj(9, zlib.DEFLATED, -15)
                content = packer.compress(content) + packer.flush()
            else:
                content = zlib.compress(content)
            fields.append(("Content-Encoding", "deflate"))
        elif "bad-gzip" in faults:
            content = b"this is not gzip data at all"
            fields.append(("Content-Encoding", "gzip"))

        size = (os.path.getsize(file_path) + len(trailer)) if file_path else len(content)
        if "no-length" not in faults:
            fields.append(("Content-Length", str(size)))
        fields.append(("Connection", "close"))
        status_line = "HTTP/1.0 %d %s" % (status, reason)
        if "not-http" in faults:
            status_line = "JUNK/1.0 200 OK"
        head = status_line + "\r\n" + "".join("%s: %s\r\n" % f for f in fields)
        if "long-head" in faults:
            # One padding field brings the head, blank line included, to exactly size bytes.
            need = int(faults["long-head"].num("size", 1100)) - len(head) - 2
            if need >= 13:
                head += "X-Padding: %s\r\n" % ("p" * (need - 13))
        head = (head + "\r\n").encode("latin-1")

        sock = self.request
        if "silent" in faults:
            return self.hold()
        if "trickle" in faults:
            step = max(int(faults["trickle"].num("bytes", 1)), 1)
            interval = faults["trickle"].num("interval", 0.05)
            data = head + content
            for i in range(0, len(data), step):
                if state.stopping.is_set():
                    return
                sock.sendall(data[i:i + step])
                time.sleep(interval)
            return
        for kind in ("stall", "truncate", "reset"):
            if kind in faults:
                after = int(faults[kind].num("after", len(content) // 2))
                sock.sendall(head + content[:after])
                if kind == "stall":
                    return self.hold()
                if kind == "reset":
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                return
        sock.sendall(head)
        if method != "HEAD":
            if file_path:
                with open(file_path, "rb") as f:
                    sock.sendfile(f)
                sock.sendall(trailer)
            else:
                sock.sendall(content)
        if "hold" in faults:
            self.hold()

    def hold(self):
        """Keeps the connection open, sending nothing, until the client goes or we quit."""
        deadline = time.monotonic() + HOLD_LIMIT
        state = self.server.state
        while time.monotonic() < deadline and not state.stopping.is_set():
            ready, _, _ = select.select([self.request], [], [], 0.05)
            if ready:
                try:
                    if not self.request.recv(4096):
                        return
                except OSError:
                    return


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64
    tls = None  # an ssl.SSLContext: every connection speaks TLS
    scheme = "http"

    def get_request(self):
        sock, address = super().get_request()
        if self.tls is not None:
            # The handshake runs in the connection's own thread (Handler.setup).
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address


def run_command(state, line):
    words = line.split()
    if not words:
        return "error empty command"
    name, rest = words[0], words[1:]
    try:
        if name == "help":
            return "ok commands: offer set fault clear requests help quit; faults: " + " ".join(
                FAULT_KINDS)
        if name == "fault":
            if not rest:
                return "error fault needs a kind"
            fault = Fault(rest[0], parse_args_line(rest[1:]))
            with state.lock:
                state.faults.append(fault)
            return "ok fault " + fault.describe()
        if name == "clear":
            with state.lock:
                state.faults = []
            return "ok clear"
        if name == "set":
            params = parse_args_line(rest)
            if "trailer" in params:
                state.trailer = params["trailer"] not in ("0", "no", "off")
            return "ok set trailer=%d" % state.trailer
        if name == "offer":
            params = parse_args_line(rest)
            entry = {}
            for kind in ("rom", "flash"):
                version, _, name_ = params.get(kind, ":").partition(":")
                entry[kind] = {"version": version, "file": name_}
            with state.lock:
                state.offers[params.get("key", "default")] = entry
            return "ok offer " + params.get("key", "default")
        if name == "requests":
            with state.lock:
                return "ok %d" % state.count
    except (ValueError, KeyError) as error:
        return "error %s" % error
    return "error unknown command %r (try help)" % name


def main():
    parser = argparse.ArgumentParser(description=__doc__, epilog=HELP,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--images", required=True, help="folder of the image files")
    parser.add_argument("--offers", help="JSON: {\"TYPE/SUBTYPE\" or \"default\": "
                        "{\"rom\": {\"version\": V, \"file\": F}, \"flash\": {...}}}")
    parser.add_argument("--log", help="JSON-lines request log (default: one line on stderr)")
    parser.add_argument("--no-trailer", action="store_true",
                        help="serve images as stored, without the MD5 trailer")
    parser.add_argument("--no-stdin", action="store_true",
                        help="run detached: commands only through GET /__control?cmd=...")
    parser.add_argument("--sign-dir", help="sign images on the fly (needs minisign): keys are made "
                        "there once; DIR/keys/ holds the public key to trust")
    parser.add_argument("--tls-cert", help="serve https with this certificate chain (PEM)")
    parser.add_argument("--tls-key", help="the certificate's private key (PEM)")
    args = parser.parse_args()
    if args.sign_dir and not shutil.which("minisign"):
        parser.error("--sign-dir needs the minisign tool")

    offers = {}
    if args.offers:
        with open(args.offers, encoding="utf-8") as f:
            offers = json.load(f)
    signer = Signer(args.sign_dir) if args.sign_dir else None
    state = State(os.path.abspath(args.images), offers, args.log, not args.no_trailer, signer)
    server = Server((args.host, args.port), Handler)
    if args.tls_cert:
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(args.tls_cert, args.tls_key)
        server.scheme = "https"
    server.state = state
    state.port = server.server_address[1]
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                              daemon=True)
    thread.start()
    print("READY %d" % state.port, flush=True)
    try:
        if args.no_stdin:
            threading.Event().wait()
        for line in sys.stdin:
            line = line.strip()
            if line == "quit":
                break
            if line:
                print(run_command(state, line), flush=True)
    except KeyboardInterrupt:
        pass
    finally:
        state.stopping.set()
        server.shutdown()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
