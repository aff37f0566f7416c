#!/usr/bin/env python3
"""A loopback lobby server for the tests: plays a scenario and records every byte.

    fake_lobby_server.py --host ADDRESS SCENARIO TRANSCRIPT [--port PORT]
                         [--lifetime SECONDS] [--expect-timeout SECONDS]

The fake binds ADDRESS (a loopback address of the test's own, 127.0.0.x, so that
fakes of several tests never meet) on PORT (0, the default, for a free one: the
test points the game's lobby port at it), prints "PORT n" on standard output
(flushed) and runs the scenario. SCENARIO is a path or
a name (tests/fakes/scenarios/<name>.txt beside this script). Every byte a client
sends is appended to TRANSCRIPT as it arrives. Python 3 standard library only.

The scenario language is the fake game server's (fake_game_server.py: accept,
line, send, expect, sleep, close, hold, ...) with the lobby's own checks:

    login USER [PASSWORD] wait for the link's log-in: "mlogin USER <the MD5 of
                          PASSWORD (empty when left out) in lower-case hex> 0"
                          and "SPEC", each a line, in this order, nothing before
                          or between them
    join ROOM             wait for the line "join ROOM"
    ping                  wait for one "PING" line

"@PORT@" in what the scenario sends is the fake's own port, so that a FORWARD can
name the fake itself.

Exit status as the fake game server's: 0 the scenario ran to its end, 2 a bad
scenario or argument, 3 a check that failed or timed out, 143 ended by SIGTERM or
the lifetime limit (default 120 s).
"""

import hashlib
import sys
import time

import fake_game_server as game
from fake_game_server import ExpectFailed, Fake, ScenarioError


class LobbyFake(Fake):
    def run(self, number, command, text):
        words = text.split()
        try:
            if command == "login":
                if len(words) not in (1, 2):
                    raise ScenarioError("login USER [PASSWORD]")
                password = words[1] if len(words) == 2 else ""
                digest = hashlib.md5(password.encode("utf-8")).hexdigest()
                self.expect_exactly(b"mlogin %s %s 0\nSPEC\n" % (words[0].encode("utf-8"), digest.encode()))
            elif command == "join":
                if len(words) != 1:
                    raise ScenarioError("join ROOM")
                self.expect_exactly(b"join %s\n" % words[0].encode("utf-8"))
            elif command == "ping":
                self.expect_exactly(b"PING\n")
            else:
                Fake.run(self, number, command, text)
        except (ScenarioError, ValueError) as e:
            raise ScenarioError("line %d: %s" % (number, e))

    def send(self, data):
        Fake.send(self, data.replace(b"@PORT@", str(self.port()).encode()))

    def expect_exactly(self, wanted):
        """The next bytes the client sends are wanted, nothing before them."""
        self.need_client()
        end = time.monotonic() + self.expect_timeout
        while len(self.received) < len(wanted):
            if self.client_gone:
                raise ExpectFailed("client left before %r; got %r" % (wanted, self.received))
            left = end - time.monotonic()
            if left <= 0:
                raise ExpectFailed("no %r within %g s; got %r" % (wanted, self.expect_timeout, self.received))
            self.read_once(left)
        got = self.received[:len(wanted)]
        if got != wanted:
            raise ExpectFailed("wanted %r, got %r" % (wanted, got))
        self.received = self.received[len(wanted):]


COMMANDS = game.COMMANDS + ("login", "join", "ping")


def main(argv):
    args = list(argv[1:])
    host, port = None, 0
    rest = []
    while args:
        a = args.pop(0)
        if a == "--host" and args:
            host = args.pop(0)
        elif a == "--port" and args:
            port = int(args.pop(0))
        else:
            rest.append(a)
    if not host or not host.startswith("127."):
        sys.stderr.write("fake lobby server: --host takes a loopback address\n")
        return 2
    game.COMMANDS = COMMANDS
    game.Fake = LobbyFake
    return game.main([argv[0]] + rest + ["--listen", "%s:%d" % (host, port)])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
