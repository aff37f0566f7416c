#!/usr/bin/env python3
"""A loopback web service for the tests: scripted replies, every byte recorded.

    fake_http_server.py SCRIPT TRANSCRIPT [--lifetime SECONDS] [--expect-timeout SECONDS]
                        [--host ADDRESS]

The fake binds 127.0.0.1 (or the loopback ADDRESS of --host, 127.x.y.z: a host
of a test's own) on a free port, prints "PORT n" on standard output (flushed) and
answers each request with the script's next reply. Every byte a client sends is
appended to TRANSCRIPT as it is read (flushed after each piece), each request
line to TRANSCRIPT.requests and a line "connection" to TRANSCRIPT.connections for
every connection it accepts, whether or not a request follows. Nothing it
receives goes to its standard output or error. Python 3 standard library
(http.server) only. --expect-timeout is taken for the same command line as the
fake game server and not used.

Exit status: 2 a bad script or argument; 143 ended by SIGTERM (what the tests'
helper sends) or by the lifetime limit (default 120 s), which keeps a fake whose
test died from living on.

Script: one reply a line, used in order; blank lines and lines starting with "#"
are ignored. TEXT takes the escapes \\n \\r \\t \\\\ and \\xHH.

    reply STATUS [TEXT]     that status with the body TEXT (possibly empty), its
                            Content-Length given, then the connection closes
    fill STATUS COUNT CHAR  that status with a body of COUNT times CHAR
    silent                  read the request and never answer; the connection is
                            held (recording) until the client leaves
    close                   close the connection without a reply
    form STATUS [TEXT]      as reply, after reading the request's body (its
                            Content-Length, at most 1 MiB), so that a posted form
                            (the account page's) is in TRANSCRIPT whole

The content downloads' replies (TEXT and LOCATION may hold "@PORT@", the
fake's own port, so that a list can name the fake itself):

    file STATUS PATH        the bytes of the file PATH (relative to the script)
    zlib STATUS TEXT        TEXT compressed as one zlib stream
    corrupt STATUS          a zlib header followed by a block of a type that does
                            not exist: inflate fails at once
    bomb STATUS COUNT       one zlib stream of COUNT zero bytes (a few kB per MB)
    huge STATUS COUNT [nolength]
                            COUNT bytes of "k" sent as fast as the client reads,
                            with their Content-Length unless "nolength" (then the
                            body ends when the connection closes)
    trickle STATUS COUNT    the headers with Content-Length COUNT and one byte of
                            body, then nothing more; the connection is held until
                            the client leaves
    drip STATUS COUNT MS [nolength]
                            the headers with Content-Length COUNT (none with
                            "nolength"), then one byte of body every MS
                            milliseconds until COUNT are sent or the client
                            leaves: never so slow that a rule on the rate ends it,
                            never done
    redirect STATUS LOCATION
                            that status (301, 302, ...) with a Location header and
                            an empty body
    gated STATUS GATE COUNT [TEXT]
                            that status with the body TEXT, its Content-Length and
                            the first COUNT bytes of TEXT at once, the rest only
                            once the test opens the gate GATE (the file "gate-GATE"
                            beside TRANSCRIPT), looked for every 20 ms
    gatedzlib STATUS GATE COUNT TEXT
                            as gated, the body TEXT compressed as one zlib stream
                            (COUNT bytes of the stream at once)

    for TARGET COMMAND ...  the reply of COMMAND kept for requests whose target (the
                            path and query, "/cp/items.php?username=kelm") is
                            TARGET, in order: the downloads run side by side and
                            their requests arrive in any order. Requests for other
                            targets take the unkept replies in order.

A request after the last reply gets status 500 "no reply scripted".
"""

import http.server
import os
import select
import signal
import socket
import sys
import threading
import time
import zlib

from fake_text import HAND_LIFETIME_SECONDS, unescape


FORM_BODY_LIMIT = 1 << 20
# How often a gated reply looks for its gate (seconds).
GATE_POLL_SECONDS = 0.02


class ScriptError(Exception):
    pass


def zlib_zeros(count):
    """One zlib stream of count zero bytes, built a piece at a time."""
    packer = zlib.compressobj(9)
    piece = bytes(1 << 20)
    out = []
    while count > 0:
        n = min(count, len(piece))
        out.append(packer.compress(piece[:n]))
        count -= n
    out.append(packer.flush())
    return b"".join(out)


def parse_reply(command, rest, base):
    """One reply of the script as (kind, status, body) or (kind, status, body, extra)."""
    if command == "reply":
        status, _, text = rest.partition(" ")
        return ("reply", int(status), unescape(text, ScriptError))
    if command == "fill":
        status, count, char = rest.split()
        body = unescape(char, ScriptError)
        if len(body) != 1:
            raise ScriptError("fill takes one character")
        return ("reply", int(status), body * int(count))
    if command == "form":
        status, _, text = rest.partition(" ")
        return ("form", int(status), unescape(text, ScriptError))
    if command in ("silent", "close"):
        return (command, 0, b"")
    if command == "file":
        status, name = rest.split(None, 1)
        with open(os.path.join(base, name), "rb") as data:
            return ("reply", int(status), data.read())
    if command == "zlib":
        status, _, text = rest.partition(" ")
        return ("reply", int(status), zlib.compress(unescape(text, ScriptError)))
    if command == "corrupt":
        return ("reply", int(rest), b"\x78\x9c\xff\xff\xff\xff")
    if command == "bomb":
        status, count = rest.split()
        return ("reply", int(status), zlib_zeros(int(count)))
    if command == "huge":
        words = rest.split()
        if len(words) not in (2, 3) or words[2:] not in ([], ["nolength"]):
            raise ScriptError("huge STATUS COUNT [nolength]")
        return ("huge", int(words[0]), b"", (int(words[1]), len(words) == 2))
    if command == "trickle":
        status, count = rest.split()
        return ("trickle", int(status), b"", int(count))
    if command == "drip":
        words = rest.split()
        if len(words) not in (3, 4) or words[3:] not in ([], ["nolength"]):
            raise ScriptError("drip STATUS COUNT MS [nolength]")
        return ("drip", int(words[0]), b"", (int(words[1]), int(words[2]), len(words) == 3))
    if command == "redirect":
        status, location = rest.split()
        return ("redirect", int(status), b"", location)
    if command in ("gated", "gatedzlib"):
        words = rest.split(" ", 3)
        if len(words) < 3:
            raise ScriptError(command + " STATUS GATE COUNT [TEXT]")
        text = unescape(words[3] if len(words) == 4 else "", ScriptError)
        if command == "gatedzlib":
            text = zlib.compress(text)
        return ("gated", int(words[0]), text, (words[1], int(words[2])))
    raise ScriptError("unknown command %r" % command)


def parse(path):
    """The replies in order, and those kept for a request target (a dict of lists)."""
    replies = []
    bound = {}
    base = os.path.dirname(os.path.abspath(path))
    with open(path, encoding="utf-8") as f:
        for number, raw_line in enumerate(f, 1):
            line = raw_line.rstrip("\n").lstrip()
            if not line or line.startswith("#"):
                continue
            command, _, rest = line.partition(" ")
            try:
                if command == "for":
                    target, _, rest = rest.partition(" ")
                    command, _, rest = rest.partition(" ")
                    bound.setdefault(target, []).append(parse_reply(command, rest, base))
                else:
                    replies.append(parse_reply(command, rest, base))
            except (ValueError, ScriptError) as e:
                raise ScriptError("line %d: %s" % (number, e))
    return replies, bound


class Recorder:
    """The transcript and the request log, shared by the handler threads."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.transcript = open(path, "wb")
        # The gates the test opens lie beside the transcript.
        self.gate_dir = os.path.dirname(os.path.abspath(path))
        self.requests = open(path + ".requests", "wb")
        self.connections = open(path + ".connections", "wb")
        self.closed = False

    def connection(self):
        with self.lock:
            if self.closed:
                return
            self.connections.write(b"connection\n")
            self.connections.flush()

    def bytes_in(self, data):
        with self.lock:
            if self.closed:
                return
            self.transcript.write(data)
            self.transcript.flush()

    def request_line(self, line):
        with self.lock:
            if self.closed:
                return
            self.requests.write(line.encode("latin-1", "replace") + b"\n")
            self.requests.flush()

    def close(self):
        with self.lock:
            self.closed = True
            self.transcript.close()
            self.requests.close()
            self.connections.close()


class RecordingReader:
    """The request's input stream, recording every byte the handler reads."""

    def __init__(self, stream, recorder):
        self.stream = stream
        self.recorder = recorder

    def readline(self, *args):
        data = self.stream.readline(*args)
        self.recorder.bytes_in(data)
        return data

    def read(self, *args):
        data = self.stream.read(*args)
        self.recorder.bytes_in(data)
        return data

    def read1(self, *args):
        data = self.stream.read1(*args)
        self.recorder.bytes_in(data)
        return data

    def __getattr__(self, name):
        return getattr(self.stream, name)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def setup(self):
        super().setup()
        self.rfile = RecordingReader(self.rfile, self.server.recorder)

    def log_message(self, format, *args):
        pass  # what a client sends never reaches the fake's output

    def port_text(self, data):
        """data with "@PORT@" replaced by the fake's own port."""
        port = str(self.server.server_address[1]).encode()
        return data.replace(b"@PORT@", port)

    def serve(self):
        self.server.recorder.request_line(self.requestline)
        kind, status, body, *extra = self.server.next_reply(self.path)
        if kind == "close":
            self.close_connection = True
            return
        if kind == "form":
            self.read_form_body()
        if kind == "silent":
            self.close_connection = True
            # Held and recorded until the client leaves (or the fake ends).
            while self.rfile.read1(65536):
                pass
            return
        if kind == "redirect":
            self.send_response_only(status)
            self.send_header("Location", self.port_text(extra[0].encode()).decode())
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.close_connection = True
            return
        if kind == "huge":
            count, with_length = extra[0]
            self.send_response_only(status)
            self.send_header("Content-Type", "application/octet-stream")
            if with_length:
                self.send_header("Content-Length", str(count))
            self.end_headers()
            piece = b"k" * 65536
            try:
                while count > 0:
                    n = min(count, len(piece))
                    self.wfile.write(piece[:n])
                    count -= n
            except OSError:
                pass  # the client stopped reading: what a cap does
            self.close_connection = True
            return
        if kind == "trickle":
            self.send_response_only(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(extra[0]))
            self.end_headers()
            self.wfile.write(b"k")
            self.wfile.flush()
            self.close_connection = True
            while self.rfile.read1(65536):
                pass
            return
        if kind == "drip":
            count, interval, with_length = extra[0]
            self.send_response_only(status)
            self.send_header("Content-Type", "application/octet-stream")
            if with_length:
                self.send_header("Content-Length", str(count))
            self.end_headers()
            self.close_connection = True
            try:
                self.wfile.flush()
                for _ in range(count):
                    self.wfile.write(b"k")
                    self.wfile.flush()
                    time.sleep(interval / 1000.0)
            except OSError:
                pass  # the client left: what its time limit does
            return
        body = self.port_text(body)
        self.send_response_only(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if kind == "gated":
            name, count = extra[0]
            self.wfile.write(body[:count])
            self.wfile.flush()
            body = body[count:]
            gate = os.path.join(self.server.recorder.gate_dir, "gate-" + name)
            while not os.path.exists(gate) and not ending:
                time.sleep(GATE_POLL_SECONDS)
        self.wfile.write(body)
        self.close_connection = True

    def read_form_body(self):
        """Reads (and so records) the body the request's Content-Length announces."""
        try:
            length = min(int(self.headers.get("Content-Length", "0")), FORM_BODY_LIMIT)
        except ValueError:
            length = 0
        while length > 0:
            data = self.rfile.read(min(length, 65536))
            if not data:
                break
            length -= len(data)

    do_GET = do_POST = do_HEAD = do_PUT = serve


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, replies, bound, recorder, host):
        super().__init__((host, 0), Handler)
        self.replies = replies
        self.bound = bound
        self.recorder = recorder
        self.replies_lock = threading.Lock()

    def get_request(self):
        request = super().get_request()
        self.recorder.connection()
        return request

    def next_reply(self, target):
        with self.replies_lock:
            kept = self.bound.get(target)
            if kept:
                return kept.pop(0)
            if self.replies:
                return self.replies.pop(0)
        return ("reply", 500, b"no reply scripted")


# Set by SIGTERM and the lifetime alarm, and read between two requests. The handler
# raises nothing: an exception thrown into whatever the main thread was doing (starting
# a request's thread, the server library's own error handling) could be swallowed
# there, and the fake then lived on with the test waiting for its end. The signal
# module writes to the wake-up pipe as well, which the wait for a request watches,
# so the fake ends as soon as it is told to.
ending = False


def on_end_signal(signum, frame):
    global ending
    ending = True


def main(argv):
    args = list(argv[1:])
    lifetime = HAND_LIFETIME_SECONDS
    host = "127.0.0.1"
    positional = []
    while args:
        a = args.pop(0)
        if a == "--lifetime" and args:
            lifetime = int(args.pop(0))
        elif a == "--host" and args:
            host = args.pop(0)
            if not host.startswith("127."):
                sys.stderr.write("fake http server: --host takes a loopback address\n")
                return 2
        elif a == "--expect-timeout" and args:
            args.pop(0)
        else:
            positional.append(a)
    if len(positional) != 2:
        sys.stderr.write(__doc__)
        return 2
    script, transcript = positional
    try:
        replies, bound = parse(script)
    except (OSError, ScriptError) as e:
        sys.stderr.write("fake http server: %s\n" % e)
        return 2

    recorder = Recorder(transcript)
    server = Server(replies, bound, recorder, host)
    wake, wake_write = os.pipe()
    os.set_blocking(wake, False)
    os.set_blocking(wake_write, False)
    signal.set_wakeup_fd(wake_write)
    signal.signal(signal.SIGTERM, on_end_signal)
    signal.signal(signal.SIGALRM, on_end_signal)
    signal.alarm(lifetime)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    # One request at a time from this thread (each served on a thread of its own),
    # taken once the listener has one waiting, the end flag read between them. The
    # library's own wait is bounded too, for a request that left before it was taken.
    server.timeout = 0.05
    while not ending:
        ready, _, _ = select.select([server.socket, wake], [], [])
        if wake in ready:
            try:
                os.read(wake, 512)
            except BlockingIOError:
                pass
        if server.socket in ready and not ending:
            server.handle_request()
    server.socket.close()
    recorder.close()
    return 143


if __name__ == "__main__":
    sys.exit(main(sys.argv))
