"""The escapes the fakes' scenario files write bytes with: \\n, \\r, \\t, \\0, \\\\ and
\\xHH; any other character stands for its UTF-8 bytes, and so does a lone
backslash at the end.

And the limits every fake takes when started by hand. The tests' helper
(tests/support/fake_game_server.cpp) always passes both on the command line: the
hang limit TEST_HANG_SECONDS (tests/support/hang_limit.h) as --expect-timeout, and
a lifetime past any test's own time limit."""

# How long a fake started by hand lives (--lifetime): ends a fake left running.
HAND_LIFETIME_SECONDS = 120
# How long an expect of a fake started by hand waits for the client
# (--expect-timeout): short, for a person watching it.
HAND_EXPECT_SECONDS = 10


def unescape(text, error=ValueError):
    """The bytes text stands for; error (an exception class) is raised with the
    reason for a bad or unknown escape."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out += c.encode("utf-8")
            i += 1
            continue
        e = text[i + 1]
        simple = {"n": b"\n", "r": b"\r", "t": b"\t", "0": b"\0", "\\": b"\\"}
        if e in simple:
            out += simple[e]
            i += 2
        elif e == "x":
            try:
                out.append(int(text[i + 2:i + 4], 16))
            except ValueError:
                raise error("bad escape in %r" % text)
            i += 4
        else:
            raise error("unknown escape \\%s" % e)
    return bytes(out)
