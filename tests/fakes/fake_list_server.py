#!/usr/bin/env python3
"""A loopback list server for the tests: streams a scenario and records every byte.

    fake_list_server.py --host ADDRESS SCENARIO TRANSCRIPT [--port PORT]
                        [--lifetime SECONDS] [--expect-timeout SECONDS]

The fake binds ADDRESS (a loopback address of the test's own, 127.0.0.x, so that
fakes of several tests never meet) on PORT (22000, the list servers' port; 0 for a
free one), prints "PORT n" on standard output (flushed) and serves one client after
another, each from the top of the scenario, until it is ended. SCENARIO is a name
(tests/fakes/list_scenarios/<name>.txt beside this script) or a path. Every byte a
client sends is appended to TRANSCRIPT as it arrives, while the fake sends, sleeps,
waits or stalls. --expect-timeout is accepted and ignored (the list protocol has no
requests). Python 3 standard library only.

Exit status: 2 a bad scenario or argument; 143 ended by SIGTERM or the lifetime
limit (default 120 s), which keeps a fake whose test died from living on. Either
way the transcript holds everything received, a last read of the socket included.

Scenario language: one command per line; blank lines and lines starting with "#"
are ignored. TEXT runs to the end of the line and takes the escapes \\n \\r \\t \\0
\\\\ and \\xHH.

    line TEXT       TEXT and a line feed
    send TEXT       the bytes of TEXT, nothing added
    rooms N         N rooms: KELMORAD, SERVER 127.0.0.1:<20000+i> room<i>, INFO i;8 ...
    drip MS         from here on, MS milliseconds between two lines sent
    sleep MS        wait MS milliseconds (still recording)
    gate PATH       wait until the file PATH exists (the test opens the gate)
    garbage N       N bytes of a fixed pseudo-random sequence, zero bytes among them
    stall           send nothing more and keep the connection open until the
                    client closes it
    close           close the client's connection (the end of the scenario does too)
"""

import os
import random
import select
import signal
import socket
import sys
import time

from fake_text import HAND_EXPECT_SECONDS, HAND_LIFETIME_SECONDS, unescape


class Terminated(Exception):
    pass


# Set by SIGTERM and the lifetime alarm; acted on between two records, so that a byte
# read from the client is always written to the transcript. The signal module writes
# to the wake-up pipe as well, which every wait watches, so the fake ends as soon as
# it is told to.
ending = False
wake = None


def check_ending():
    if ending:
        raise Terminated()


def readable(sockets, timeout):
    """The sockets that can be read within timeout seconds (None: no limit); the end
    signal cuts the wait short."""
    ready, _, _ = select.select(sockets + [wake], [], [], timeout)
    if wake in ready:
        try:
            os.read(wake, 512)
        except BlockingIOError:
            pass
        ready.remove(wake)
    return ready


class ClientGone(Exception):
    pass


def room_lines(n):
    out = []
    for i in range(n):
        out.append(b"KELMORAD 0;")
        out.append(b"SERVER 0;127.0.0.1:%d room%d" % (20000 + i, i))
        out.append(b"INFO %d;8 0 0 0 0 0 0 0 0" % (i % 9))
    return out


class Session:
    def __init__(self, client, transcript):
        self.client = client
        self.transcript = transcript
        self.drip_ms = 0
        self.gone = False

    def record(self, timeout):
        """Reads what the client sent, waiting up to timeout seconds."""
        check_ending()
        if self.gone:
            readable([], timeout)
            return
        if not readable([self.client], timeout):
            return
        try:
            data = self.client.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.gone = True
            return
        self.transcript.write(data)
        self.transcript.flush()

    def wait(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            self.record(min(left, 0.05))

    def send(self, data):
        if self.gone:
            raise ClientGone()
        try:
            self.client.sendall(data)
        except OSError:
            self.gone = True
            raise ClientGone()
        self.record(0)

    def send_line(self, data):
        if self.drip_ms:
            self.wait(self.drip_ms / 1000.0)
        self.send(data + b"\n")

    def run(self, commands):
        for word, arg in commands:
            if word == "line":
                self.send_line(unescape(arg))
            elif word == "send":
                self.send(unescape(arg))
            elif word == "rooms":
                for line in room_lines(int(arg)):
                    self.send_line(line)
            elif word == "drip":
                self.drip_ms = int(arg)
            elif word == "sleep":
                self.wait(int(arg) / 1000.0)
            elif word == "gate":
                while not os.path.exists(arg):
                    self.wait(0.01)
            elif word == "garbage":
                rng = random.Random(26)
                self.send(bytes(rng.randrange(256) for _ in range(int(arg))))
            elif word == "stall":
                while not self.gone:
                    self.record(0.05)
            elif word == "close":
                break

    def drain(self):
        """Records whatever the client sent that is still unread, without waiting."""
        while not self.gone:
            ready, _, _ = select.select([self.client], [], [], 0)
            if not ready:
                return
            try:
                data = self.client.recv(65536)
            except OSError:
                return
            if not data:
                return
            self.transcript.write(data)
            self.transcript.flush()

    def close(self):
        # What the client said last (its goodbye) is recorded before the close.
        for _ in range(4):
            if self.gone:
                break
            self.record(0.02)
        try:
            self.client.close()
        except OSError:
            pass


def parse_scenario(path):
    commands = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            word, _, arg = line.partition(" ")
            if word not in ("line", "send", "rooms", "drip", "sleep", "gate", "garbage", "stall", "close"):
                raise ValueError("unknown command %r" % word)
            commands.append((word, arg))
    return commands


def main(argv):
    args = argv[1:]
    options = {"--host": None, "--port": "22000", "--lifetime": str(HAND_LIFETIME_SECONDS),
               "--expect-timeout": str(HAND_EXPECT_SECONDS)}
    positional = []
    i = 0
    while i < len(args):
        if args[i] in options and i + 1 < len(args):
            options[args[i]] = args[i + 1]
            i += 2
        else:
            positional.append(args[i])
            i += 1
    if len(positional) != 2 or not options["--host"]:
        sys.stderr.write(__doc__)
        return 2
    scenario, transcript_path = positional
    if os.sep not in scenario and not scenario.endswith(".txt"):
        scenario = os.path.join(os.path.dirname(os.path.abspath(__file__)), "list_scenarios", scenario + ".txt")
    try:
        commands = parse_scenario(scenario)
    except (OSError, ValueError) as e:
        sys.stderr.write("bad scenario: %s\n" % e)
        return 2

    def terminate(signum, frame):
        global ending
        ending = True

    global wake
    wake, wake_write = os.pipe()
    os.set_blocking(wake, False)
    os.set_blocking(wake_write, False)
    signal.set_wakeup_fd(wake_write)
    signal.signal(signal.SIGTERM, terminate)
    signal.signal(signal.SIGALRM, terminate)
    signal.alarm(int(options["--lifetime"]))

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        server.bind((options["--host"], int(options["--port"])))
    except OSError as e:
        sys.stderr.write("cannot listen on %s:%s: %s\n" % (options["--host"], options["--port"], e))
        return 2
    server.listen(8)
    server.settimeout(0.05)
    sys.stdout.write("PORT %d\n" % server.getsockname()[1])
    sys.stdout.flush()
    with open(transcript_path, "ab") as transcript:
        session = None
        try:
            while True:
                check_ending()
                if not readable([server], None):
                    continue
                try:
                    client, _ = server.accept()
                except socket.timeout:
                    continue
                client.settimeout(None)
                session = Session(client, transcript)
                try:
                    session.run(commands)
                except ClientGone:
                    pass
                session.close()
                session = None
        except Terminated:
            # A last read: what the client sent just before the end is recorded too.
            if session is not None:
                session.drain()
            return 143


if __name__ == "__main__":
    sys.exit(main(sys.argv))
