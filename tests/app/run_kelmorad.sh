#!/usr/bin/env bash
# Runs the built kelmorad executable as a player would, each time in a fresh empty
# game directory, and checks what it leaves behind.
#   run_kelmorad.sh EXE usage GOLDEN   "-width 800 -h": exactly the golden usage text on
#                                      stdout, exit status 1, no default.cfg written.
#   run_kelmorad.sh EXE headless       a headless start and exit: status 0, the
#                                      first-start message, a default.cfg with the
#                                      defaults, and a second run that leaves it
#                                      byte for byte as it was.
# With KELMORAD_REGENERATE_GOLDEN=1 the usage mode rewrites GOLDEN instead; review
# the diff before committing it.
set -uo pipefail

exe=$(realpath "$1")
mode=$2
golden=$(realpath -m "${3:-/dev/null}")
dir=$(mktemp -d /tmp/kelmorad-run-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 2

fail() { echo "FAIL: $*" >&2; exit 1; }

case "$mode" in
  usage)
    "$exe" -width 800 -h >stdout.txt 2>stderr.txt
    status=$?
    if [ "${KELMORAD_REGENERATE_GOLDEN:-0}" = 1 ]; then
      cp stdout.txt "$golden"
      echo "regenerated $golden"
      exit 0
    fi
    [ "$status" -eq 1 ] || fail "usage exit status $status, expected 1"
    diff -u "$golden" stdout.txt || fail "usage text differs from $golden"
    [ ! -e default.cfg ] || fail "usage wrote default.cfg"
    ;;
  headless)
    "$exe" >stdout.txt 2>stderr.txt
    status=$?
    cat stderr.txt >&2
    [ "$status" -eq 0 ] || fail "first run exit status $status"
    grep -qx "unable to open default.cfg" stderr.txt || fail "no first-start message"
    [ -f default.cfg ] || fail "no default.cfg written"
    grep -qx 'framerate "30"' default.cfg || fail 'default.cfg lacks framerate "30"'
    grep -qx 'volume "128"' default.cfg || fail 'default.cfg lacks volume "128"'
    cp default.cfg first.cfg
    "$exe" >stdout2.txt 2>stderr2.txt
    status=$?
    cat stderr2.txt >&2
    [ "$status" -eq 0 ] || fail "second run exit status $status"
    ! grep -q "unable to open default.cfg" stderr2.txt || fail "second run did not find default.cfg"
    cmp first.cfg default.cfg || fail "second run changed default.cfg"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "PASS: $mode"
