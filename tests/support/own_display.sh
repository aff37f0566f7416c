#!/usr/bin/env bash
# Runs a test program on an X server of its own. Tests that move the real pointer
# (a wheel event carries no position: the game reads the pointer's) need it: on the
# display the whole suite shares, another test's window can lie over theirs, or
# another test can move the pointer away, and the pointer never reaches them.
#   own_display.sh PROGRAM [ARGS...]
set -uo pipefail
fifo=$(mktemp -u /tmp/kelmorad-display-XXXXXX)
mkfifo "$fifo" || exit 2
# Xvfb picks a free display itself and writes its number to fd 3 once it listens,
# so concurrent starts never race for a number.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT
number=""
read -r number <"$fifo"
if [ -z "$number" ]; then
  echo "own_display.sh: Xvfb did not start" >&2
  exit 2
fi
DISPLAY=":$number" "$@"
