#!/usr/bin/env python3
"""A loopback game server for the tests: plays a scenario and records every byte.

    fake_game_server.py SCENARIO TRANSCRIPT [--lifetime SECONDS] [--expect-timeout SECONDS]
                        [--listen ADDRESS:PORT]

SCENARIO is a name (tests/fakes/scenarios/<name>.txt beside this script) or a path
to a scenario file. The fake binds 127.0.0.1 on a free port (or the loopback
address and port given by --listen: services whose port is fixed), prints "PORT n"
on standard output (flushed), then runs the scenario's commands in order. Every byte a
client sends is appended to TRANSCRIPT as it arrives (the file is flushed after each
piece), while any command waits or sleeps. Python 3 standard library only.

Exit status: 0 the scenario ran to its end (the client is closed then); 2 a bad
scenario or argument; 3 an expect that timed out or whose client left, or an absent
whose bytes came; 143 ended by SIGTERM (what the tests' helper sends) or by the
lifetime limit, which keeps a fake whose test died from living on (default 120 s).
Either way the transcript holds everything received, a last read of the socket
included.

Scenario language: one command per line; blank lines and lines starting with "#"
are ignored. TEXT runs to the end of the line and takes the escapes \\n \\r \\t \\0
\\\\ and \\xHH; VALUES are integers (decimal, or 0x hexadecimal; negative allowed;
written as 32-bit little-endian words), and "v*n" stands for n times v.

    accept                  close the current client (if any) and accept the next one;
                            the first command that needs a client accepts one itself
    send TEXT               the bytes of TEXT, nothing added
    line TEXT               TEXT and a line feed
    raw HEX                 bytes given in hexadecimal ("0a00ff"; blanks allowed)
    block WORD ID VALUES    a block line: "WORD ID;", a zero byte, the count word
                            (number of VALUES + 1), the VALUES, a line feed
    blockhead WORD ID COUNT "WORD ID;", a zero byte and COUNT as the count word, nothing
                            more (for counts that lie, blocks cut short)
    words VALUES            the VALUES as words, nothing added
    drip MS TEXT            the bytes of TEXT one at a time, MS milliseconds apart
    sleep MS                wait MS milliseconds (still recording)
    expect REGEX            wait until the bytes the client sent since the last match
                            hold a match of REGEX (Python syntax, over bytes, "."
                            matching line feeds too); the match and what came before
                            it are used up. Waits --expect-timeout seconds (10 when
                            started by hand; the tests' helper gives its hang limit,
                            so that only a client that never sends meets it), not
                            at all once the client has left
    absent REGEX            what the client has sent arrives first (read without
                            waiting); then fail, as an expect that timed out, when
                            the bytes it sent since the last match hold a match of
                            REGEX: a line the client must not have sent by now (a
                            second move in one turn, say), checked once the test
                            has given it the time to (after an await)
    close                   close the client's connection
    reset                   close it with a reset (RST) instead of an orderly close: the
                            client's next read fails with "connection reset by peer"
    hold                    keep the connection open, recording, until ended
    await NAME              wait, recording, until the test opens the gate NAME
                            (the file "gate-NAME" beside TRANSCRIPT, which the
                            tests' helper makes): for a step that must wait for
                            something the client does not say, such as the end of
                            its match

TEXT of send and line may also hold:

    @GATE:NAME@             what the test wrote into the gate NAME (its last line
                            feed left out), read when the text is sent: an address
                            the test learns only after the fake started (another
                            fake's port, say); after "await NAME"
    @BLACKHOLE@             "127.0.0.1:PORT" of a listener of the fake's own whose
                            queue of connections is full (a backlog of 0 and one
                            connection the fake made itself, never accepted): the
                            kernel drops every connection request to it, so a
                            client's connect there never completes and never fails
"""

import os
import re
import select
import signal
import socket
import struct
import sys
import time

from fake_text import HAND_EXPECT_SECONDS, HAND_LIFETIME_SECONDS, unescape


class Terminated(Exception):
    pass


class ScenarioError(Exception):
    pass


class ExpectFailed(Exception):
    pass


def values(tokens):
    out = []
    for token in tokens:
        value, _, times = token.partition("*")
        try:
            v = int(value, 0)
            n = int(times) if times else 1
        except ValueError:
            raise ScenarioError("bad value %r" % token)
        if not -(1 << 31) <= v < (1 << 32):
            raise ScenarioError("value %r is not 32 bits" % token)
        out += [v & 0xFFFFFFFF] * n
    return out


def pack(words):
    return struct.pack("<%dI" % len(words), *words)


def parse(path):
    """The scenario as a list of (line number, command, rest of the line)."""
    commands = []
    with open(path, encoding="utf-8") as f:
        for number, raw_line in enumerate(f, 1):
            line = raw_line.rstrip("\n").lstrip()
            if not line or line.startswith("#"):
                continue
            # The rest keeps its blanks: TEXT is everything after the first blank.
            command, _, rest = line.partition(" ")
            if command not in COMMANDS:
                raise ScenarioError("line %d: unknown command %r" % (number, command))
            commands.append((number, command, rest))
    return commands


COMMANDS = ("accept", "send", "line", "raw", "block", "blockhead", "words", "drip", "sleep",
            "expect", "absent", "close", "reset", "hold", "await")

# How often an await looks for its gate (seconds); it records meanwhile.
GATE_POLL_SECONDS = 0.02


# Set by SIGTERM and by the lifetime alarm. The handler only sets it (and the
# signal module writes to the wake-up pipe, which every wait watches), so an end
# never cuts a call in half: an accepted client is never lost before it is
# recorded, and a send that waits for a client that does not read ends too.
ending = False


def on_end_signal(signum, frame):
    global ending
    ending = True


class Fake:
    def __init__(self, transcript_path, expect_timeout, listen=("127.0.0.1", 0)):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(listen)
        self.listener.listen(8)
        self.listener.setblocking(False)
        self.wake, wake_write = os.pipe()
        os.set_blocking(self.wake, False)
        os.set_blocking(wake_write, False)
        signal.set_wakeup_fd(wake_write)
        self.transcript = open(transcript_path, "wb")
        self.gate_dir = os.path.dirname(os.path.abspath(transcript_path))
        self.client = None
        self.client_gone = False
        self.received = b""  # since the last expect match
        self.expect_timeout = expect_timeout
        self.blackhole = None

    def port(self):
        return self.listener.getsockname()[1]

    def blackhole_address(self):
        """The address of a listener whose connection queue is full (made once)."""
        if self.blackhole is None:
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(0)
            # One connection the listener never accepts fills its queue: the kernel
            # drops every later connection request instead of answering it.
            filler = socket.create_connection(listener.getsockname())
            self.blackhole = (listener, filler)
        return "127.0.0.1:%d" % self.blackhole[0].getsockname()[1]

    def substitute(self, data):
        """data with @GATE:NAME@ and @BLACKHOLE@ replaced (see the scenario language)."""
        def gate_text(match):
            name = match.group(1).decode()
            try:
                with open(os.path.join(self.gate_dir, "gate-" + name), "rb") as f:
                    text = f.read()
            except OSError:
                raise ScenarioError("gate %s is not open" % name)
            return text[:-1] if text.endswith(b"\n") else text
        data = re.sub(rb"@GATE:([A-Za-z0-9_-]+)@", gate_text, data)
        if b"@BLACKHOLE@" in data:
            data = data.replace(b"@BLACKHOLE@", self.blackhole_address().encode())
        return data

    def wait(self, readers, writers, timeout):
        """select over the sockets and the wake-up pipe; raises Terminated once ended."""
        if ending:
            raise Terminated()
        r, w, _ = select.select(readers + [self.wake], writers, [], max(timeout, 0))
        if ending:
            raise Terminated()
        if self.wake in r:
            try:
                os.read(self.wake, 512)
            except BlockingIOError:
                pass
            r.remove(self.wake)
        return r, w

    def record(self, data):
        self.transcript.write(data)
        self.transcript.flush()
        self.received += data

    def accept(self):
        self.close_client()
        while self.client is None:
            self.wait([self.listener], [], 3600)
            self.take_waiting_client()
        self.received = b""

    def need_client(self):
        if self.client is None:
            self.accept()

    def close_client(self):
        if self.client is not None:
            self.drain()
            self.client.close()
        self.client = None

    def receive(self):
        try:
            data = self.client.recv(65536)
        except BlockingIOError:
            return
        except ConnectionError:
            data = b""
        if data:
            self.record(data)
        else:
            self.client_gone = True

    def read_once(self, timeout):
        """Records what the client sends, waiting at most timeout seconds."""
        if self.client is None or self.client_gone:
            self.wait([], [], timeout)
            return
        ready, _ = self.wait([self.client], [], timeout)
        if ready:
            self.receive()

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                break
            self.read_once(left)

    def take_waiting_client(self):
        """A client waiting to be accepted, if there is one (without waiting)."""
        if self.client is not None:
            return
        try:
            self.client, _ = self.listener.accept()
        except OSError:
            return
        self.client.setblocking(False)
        self.client_gone = False

    def drain(self):
        """What is already waiting on the socket, without waiting."""
        while self.client is not None and not self.client_gone:
            ready, _, _ = select.select([self.client], [], [], 0)
            if not ready:
                break
            self.receive()

    def send(self, data):
        self.need_client()
        view = memoryview(data)
        while len(view):
            try:
                n = self.client.send(view)
            except BlockingIOError:
                # Full: the client reads later. What it sends meanwhile is recorded.
                readers = [] if self.client_gone else [self.client]
                ready, _ = self.wait(readers, [self.client], 3600)
                if ready:
                    self.receive()
                continue
            except OSError as e:
                # A client that left mid-scenario: the rest of the scenario still runs,
                # so that the transcript shows what it sent before it went.
                sys.stderr.write("fake game server: send failed: %s\n" % e)
                return
            view = view[n:]

    def expect(self, pattern):
        self.need_client()
        regex = re.compile(pattern.encode("utf-8"), re.DOTALL)
        end = time.monotonic() + self.expect_timeout
        while True:
            match = regex.search(self.received)
            if match:
                self.received = self.received[match.end():]
                return
            if self.client_gone:
                raise ExpectFailed("client left before %r; got %r" % (pattern, self.received))
            left = end - time.monotonic()
            if left <= 0:
                raise ExpectFailed("no %r within %g s; got %r" % (pattern, self.expect_timeout,
                                                                 self.received))
            self.read_once(left)

    def absent(self, pattern):
        self.need_client()
        self.drain()
        match = re.compile(pattern.encode("utf-8"), re.DOTALL).search(self.received)
        if match:
            raise ExpectFailed("%r came, which must not have; got %r" % (pattern, self.received))

    def run(self, number, command, text):
        args = text.strip()
        words = args.split()
        try:
            if command == "accept":
                self.accept()
            elif command == "send":
                self.send(self.substitute(unescape(text, ScenarioError)))
            elif command == "line":
                self.send(self.substitute(unescape(text, ScenarioError)) + b"\n")
            elif command == "raw":
                self.send(bytes.fromhex(args))
            elif command == "block":
                if len(words) < 2:
                    raise ScenarioError("block WORD ID VALUES")
                vs = values(words[2:])
                self.send(("%s %s;" % (words[0], words[1])).encode() + b"\0" +
                          pack([len(vs) + 1] + vs) + b"\n")
            elif command == "blockhead":
                if len(words) != 3:
                    raise ScenarioError("blockhead WORD ID COUNT")
                self.send(("%s %s;" % (words[0], words[1])).encode() + b"\0" +
                          pack(values([words[2]])))
            elif command == "words":
                self.send(pack(values(words)))
            elif command == "drip":
                ms, _, rest = text.lstrip().partition(" ")
                interval = int(ms) / 1000.0
                for byte in unescape(rest, ScenarioError):
                    self.send(bytes([byte]))
                    self.pump(interval)
            elif command == "sleep":
                self.need_client()
                self.pump(int(args) / 1000.0)
            elif command == "expect":
                self.expect(args)
            elif command == "absent":
                self.absent(args)
            elif command == "close":
                self.close_client()
            elif command == "reset":
                self.need_client()
                # A linger of zero seconds makes the close send a reset.
                self.client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.close_client()
            elif command == "hold":
                self.need_client()
                while True:
                    self.pump(3600)
            elif command == "await":
                if len(words) != 1 or not re.fullmatch(r"[A-Za-z0-9_-]+", words[0]):
                    raise ScenarioError("await NAME (letters, digits, _ and -)")
                gate = os.path.join(self.gate_dir, "gate-" + words[0])
                while not os.path.exists(gate):
                    self.pump(GATE_POLL_SECONDS)
        except (ScenarioError, ValueError) as e:
            raise ScenarioError("line %d: %s" % (number, e))


def main(argv):
    args = list(argv[1:])
    lifetime, expect_timeout = HAND_LIFETIME_SECONDS, float(HAND_EXPECT_SECONDS)
    listen = ("127.0.0.1", 0)
    positional = []
    while args:
        a = args.pop(0)
        if a == "--lifetime" and args:
            lifetime = int(args.pop(0))
        elif a == "--expect-timeout" and args:
            expect_timeout = float(args.pop(0))
        elif a == "--listen" and args:
            host, _, port = args.pop(0).rpartition(":")
            if not host.startswith("127.") or not port.isdigit():
                sys.stderr.write("fake game server: --listen takes a loopback ADDRESS:PORT\n")
                return 2
            listen = (host, int(port))
        else:
            positional.append(a)
    if len(positional) != 2:
        sys.stderr.write(__doc__)
        return 2
    scenario, transcript = positional
    if "/" not in scenario and not scenario.endswith(".txt"):
        scenario = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios",
                                scenario + ".txt")
    try:
        commands = parse(scenario)
    except (OSError, ScenarioError) as e:
        sys.stderr.write("fake game server: %s\n" % e)
        return 2

    signal.signal(signal.SIGTERM, on_end_signal)
    signal.signal(signal.SIGALRM, on_end_signal)
    signal.alarm(lifetime)

    try:
        fake = Fake(transcript, expect_timeout, listen)
    except OSError as e:
        sys.stderr.write("fake game server: cannot listen on %s:%d: %s\n" % (listen[0], listen[1], e))
        return 2
    status = 0
    try:
        sys.stdout.write("PORT %d\n" % fake.port())
        sys.stdout.flush()
        for number, command, text in commands:
            fake.run(number, command, text)
        fake.close_client()
    except Terminated:
        # What waits on the socket still goes into the transcript.
        fake.take_waiting_client()
        fake.drain()
        status = 143
    except ExpectFailed as e:
        sys.stderr.write("fake game server: expect failed: %s\n" % e)
        fake.drain()
        status = 3
    except ScenarioError as e:
        sys.stderr.write("fake game server: %s\n" % e)
        status = 2
    fake.transcript.close()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
