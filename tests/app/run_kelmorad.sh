#!/usr/bin/env bash
# Runs the built kelmorad executable as a player would, each time in a fresh game
# directory, and checks what it leaves behind.
#   run_kelmorad.sh EXE usage GOLDEN     "-width 800 -h": exactly the golden usage text on
#                                        stdout, exit status 1, no default.cfg written.
#   run_kelmorad.sh EXE settings GAME    a first start and a quit in a copy of the game
#                                        directory GAME: status 0, the first-start message,
#                                        a default.cfg with the defaults, and a second run,
#                                        given other values of two of its settings on the
#                                        command line, that leaves it byte for byte as it was.
#   run_kelmorad.sh EXE window GAME      a first start on the X display: the window comes up
#                                        at 1280x720 titled with the frame rate, SIGTERM ends
#                                        the game with status 0, default.cfg starts with its
#                                        header, and nothing reports a window or audio failure,
#                                        a folder it cannot open or a missing online.cfg;
#                                        the game directory's startup.lua ran at start (a line
#                                        added to it writes a file there through the sandboxed
#                                        io library); a profile.kms asks for a window larger than
#                                        any desktop, which is refused and the window stays.
#   run_kelmorad.sh EXE demo GAME        a first start with the game directory's replays: the
#                                        demo loads (no missing-folder, empty-folder or
#                                        unreadable-replay message); then, as the check's own
#                                        control, a start with an empty replay folder reports it.
#   run_kelmorad.sh EXE profile GAME     two starts with a profile.kms that runs a script under
#                                        an output redirection and redirects the history: the
#                                        script's echo lands in its file with the password in
#                                        stars, the history's file stays empty (it never follows
#                                        a redirection), and history.log, seeded with a blank
#                                        line, padding and a clear password, comes back trimmed
#                                        and masked after the first start and unchanged after
#                                        the second.
#   run_kelmorad.sh EXE runaway GAME     a profile.kms that loads a script whose console lines run
#                                        without end (sixteen .kms files, each executing the next
#                                        ten times), fifty times over (500 s of 10 s budgets):
#                                        SIGTERM while the lines run stops the script at once
#                                        ("the game is closing"), and the game ends with status 0
#                                        within seconds, default.cfg and history.log written.
#   run_kelmorad.sh EXE hostile GAME DIR every hostile script of DIR (tests/script/data/hostile),
#                                        loaded in turn by a profile.kms as a player would, each
#                                        followed by a removehooks line: each is stopped or refused
#                                        and the next line runs; then, while a tree of coroutines
#                                        is loaded fifty times over, SIGTERM ends the game with
#                                        status 0 well within a minute, default.cfg and history.log
#                                        written, no panic and no leak (the state's close runs no
#                                        finaliser of a script's).
#   run_kelmorad.sh EXE end GAME WATCH SIG
#                                        the game started on a replay, SIG (INT, TERM or HUP)
#                                        once it draws: status 0, default.cfg and history.log
#                                        written once each (renamed into place, never written
#                                        where they stand: WATCH, watch_renames, counts) and
#                                        whole (read back: the header and key "value" lines,
#                                        the seeded keys, the seeded history line for line).
#   run_kelmorad.sh EXE endchain GAME WATCH
#                                        the same for SIGINT while profile.kms runs the
#                                        player's own endless chain of console files (fifteen
#                                        .kms files, each executing the next ten times): the
#                                        chain stops and the game ends by itself.
#   run_kelmorad.sh EXE endheld GAME WATCH
#                                        the same for SIGTERM while the main thread is held
#                                        inside a call of the GL driver in a script's drawing
#                                        (the test tree's switch, tests/app/gl_hold_switch.cpp),
#                                        as a software GL drawing a frame of huge shapes holds
#                                        it: the quit watchdog writes the files, names its limit
#                                        and ends the game with status 0.
#   run_kelmorad.sh EXE endfailure GAME WATCH
#                                        the same for a physics failure outside every guard,
#                                        a script's setter failing in ODE's own check (the
#                                        test tree's switch, tests/app/setter_failure_switch.cpp):
#                                        status 70, its line naming the script.
# The window modes need an X display (scripts/test runs everything under xvfb-run).
# Every run that shows the window also ends without a leak report (the test tree is
# built with AddressSanitizer, which checks for leaks at exit).
# With KELMORAD_REGENERATE_GOLDEN=1 the usage mode rewrites GOLDEN instead; review
# the diff before committing it.
set -uo pipefail

exe=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
mode=$2
arg=$(realpath -m "${3:-/dev/null}")
dir=$(mktemp -d /tmp/kelmorad-run-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 2

fail() { echo "FAIL: $*" >&2; exit 1; }

# The test tree's game opens its audio device in the tests' short buffers
# (tests/app/mixer_chunk_switch.cpp): each run's end then waits milliseconds, not
# two of the game's 186 ms buffers, for the device to close.
export KELMORAD_TEST_SHORT_MIXER=1

# The hang limit of every test (TEST_HANG_SECONDS, tests/support/hang_limit.h, read
# from there): how long a game sent SIGTERM may take to end; only a game that ignores
# the signal reaches it.
hang_seconds=$(sed -n 's/^constexpr int TEST_HANG_SECONDS = \([0-9]*\);$/\1/p' \
  "$here/../support/hang_limit.h")
[ -n "$hang_seconds" ] || fail "no TEST_HANG_SECONDS in tests/support/hang_limit.h"
# How long a game may take to come as far as a test waits for (its start, its start-up
# scripts): a start under the sanitizers on a loaded machine may take minutes, and
# scripts that spend their CPU budgets minutes more. Only a game that hangs reaches it.
start_hang_seconds=1200

# A copy of the game directory's data and the default fighters' folders in custom/
# (not its executable or replays), and the empty folders.
copy_game_dir() {
  [ -d "$1/data" ] || fail "no game directory at $1"
  cp -r "$1/data" "$1/custom" . || fail "copying $1/data and $1/custom"
  mkdir -p replay autosave stance screenshots raytrace
}

# The geometry ("WxH") of the window of process $1 whose title shows the frame rate,
# or nothing while there is none.
window_geometry() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "KELMORAD 4\.7 fps:[0-9]*".*/\1/p'); do
    if xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -qx "_NET_WM_PID(CARDINAL) = $1"; then
      xwininfo -id "$id" | sed -n 's/^ *-geometry \([0-9]*x[0-9]*\).*/\1/p'
      return
    fi
  done
}

# Starts the game, waits until its window is titled with the frame rate (however
# long a loaded machine takes to get there, within the start's hang limit), then
# sends SIGTERM and waits for its end within the hang limit. Sets $geometry and
# $status; stdout and stderr go to files $1, arguments after it go on the game's
# command line. A game that ended before it showed the window fails with its status.
run_until_titled() {
  [ -n "${DISPLAY:-}" ] || fail "no X display (run the tests with scripts/test)"
  # X11 only: when SDL cannot reach the display it otherwise falls back to its
  # offscreen driver, and the game runs with no window at all (only "Failed to create
  # custom cursor" tells); this way that start fails at once with SDL's reason.
  SDL_VIDEODRIVER=x11 "$exe" "${@:2}" >"$1.out" 2>"$1.err" &
  local pid=$! titled_by=$((SECONDS + start_hang_seconds))
  geometry=""
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$titled_by" ]; do
    geometry=$(window_geometry "$pid")
    [ -n "$geometry" ] && break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  wait_after_sigterm "$hang_seconds" "$pid"
  cat "$1.err" >&2
  [ -n "$geometry" ] || fail "the $1 run ended with status $status before it showed a window"
  # A leak report changes the exit status too; this names the cause.
  ! grep -q "LeakSanitizer" "$1.err" || fail "the $1 run reported leaks at exit"
}

# Waits for the game $2 (a child of this script), sent SIGTERM just now, to end, and
# sets $status; a game still running $1 seconds after the signal is killed (status
# 137). The limit counts from the signal, not from the start: how long a start under
# the sanitizers and the scripts run before the signal take is the machine's load,
# and only a game that ignores the signal reaches it.
wait_after_sigterm() {
  sleep "$1" &
  local limit=$! ended=""
  wait -n -p ended "$2" "$limit"
  status=$?
  if [ "$ended" = "$2" ]; then
    kill "$limit" 2>/dev/null
    wait "$limit" 2>/dev/null
  else
    kill -KILL "$2" 2>/dev/null
    wait "$2"
    status=$?
  fi
}

# Starts the game with a limit of one presented frame, after which it ends as a quit
# does, and waits for it; arguments after $1 go on its command line. Sets $status;
# stdout and stderr go to files $1. The starts whose checks are about the files a
# start and a quit leave behind take this way: the frame-rate title needs a hundred
# drawn frames first.
run_until_quit() {
  [ -n "${DISPLAY:-}" ] || fail "no X display (run the tests with scripts/test)"
  local name=$1
  shift
  KELMORAD_FRAME_LIMIT=1 SDL_VIDEODRIVER=x11 "$exe" "$@" >"$name.out" 2>"$name.err"
  status=$?
  cat "$name.err" >&2
  grep -qx "frames drawn: 1" "$name.out" || fail "the $name run ended with status $status before it drew a frame"
  ! grep -q "LeakSanitizer" "$name.err" || fail "the $name run reported leaks at exit"
}

# The player's files of the end modes: a default.cfg with a setting and a key this
# version does not know, and a history of three lines, the password masked.
seed_player_files() {
  printf '#Automatically generated from Setup. Don'"'"'t edit\nframerate "60"\nkelm_unknown "kept as read"\n' >default.cfg
  printf '/ms 100\n/login kelm ******\nhello ziz\n' >history.log
  cp history.log seeded_history.log
}

# Starts watch_renames ($1) on the game folder and waits until it watches.
start_watch() {
  coproc WATCH { exec "$1" . default.cfg history.log; }
  local line=""
  read -t "$hang_seconds" -r line <&"${WATCH[0]}"
  [ "$line" = watching ] || fail "watch_renames did not start"
}

# Once the game has ended: the watch's counts read, and both files checked written
# once, by rename, and whole.
check_written_once() {
  local in=${WATCH[1]} out=${WATCH[0]} counts
  exec {in}>&-
  counts=$(timeout "$hang_seconds" cat <&"$out")
  [ "$(grep -c '^default.cfg renamed 1 written 0$' <<<"$counts")" = 1 ] ||
    fail "default.cfg not renamed into place exactly once: $counts"
  [ "$(grep -c '^history.log renamed 1 written 0$' <<<"$counts")" = 1 ] ||
    fail "history.log not renamed into place exactly once: $counts"
  [ "$(head -n 1 default.cfg)" = "#Automatically generated from Setup. Don't edit" ] ||
    fail "default.cfg does not start with its header"
  local bad
  bad=$(tail -n +2 default.cfg | grep -vxE '[^ "]+ "[^"]*"')
  [ -z "$bad" ] || fail "default.cfg holds lines that are no setting: $bad"
  grep -qx 'framerate "60"' default.cfg || fail 'default.cfg lost framerate "60"'
  grep -qx 'kelm_unknown "kept as read"' default.cfg || fail "default.cfg lost the key it did not know"
  grep -qx 'volume "[0-9]*"' default.cfg || fail "default.cfg lacks the volume"
  cmp seeded_history.log history.log || fail "history.log is not the history: $(cat history.log)"
  ls ./*.tmp >/dev/null 2>&1 && fail "a temporary file was left: $(ls ./*.tmp)"
  ! grep -q "LeakSanitizer" end.err || fail "the run reported leaks at exit"
}

# Starts the game in the background, its stdout and stderr in end.out and end.err,
# holding the write end of the pipe data/script/ready.txt from the start (so that a
# game that ends first ends the reader's wait); arguments go on its command line.
# Sets $pid. timeout passes the test's signal on to the game (SIGINT too, which a
# background job of this script would otherwise start with ignored) and gives back
# its status. Its 20 minutes only catch a game that hangs or ignores the signal: a
# start under the sanitizers on a loaded machine may take minutes before it.
start_game_for_end() {
  mkfifo data/script/ready.txt
  (exec 3>data/script/ready.txt
   SDL_VIDEODRIVER=x11 exec timeout -s KILL "$start_hang_seconds" "$exe" "$@" >end.out 2>end.err) &
  pid=$!
}

# The line the game writes into data/script/ready.txt, once it comes (or "" when the
# game ended first).
wait_ready() {
  local ready=""
  read -r ready <data/script/ready.txt || true
  echo "$ready"
}

# What every end mode starts from: a copy of the game directory GAME ($1) with the
# player's files, the demo replay to start on, and the watch of the renames (WATCH,
# $2) started.
prepare_end() {
  [ -n "${DISPLAY:-}" ] || fail "no X display (run the tests with scripts/test)"
  copy_game_dir "$1"
  cp "$1/replay/demo.rpl" replay/ || fail "copying the demo replay"
  seed_player_files
  start_watch "$2"
}

# Writes data/script/$1, a script whose draw2d hook runs the Lua lines of stdin once,
# on the first drawn frame, and has profile.kms load it.
script_on_first_frame() {
  {
    printf 'set_event_hook("draw2d", function()\n  if kelm_drawn then return end\n  kelm_drawn = true\n'
    cat
    printf 'end)\n'
  } >"data/script/$1"
  echo "ls $1" >profile.kms
}

# Starts the game (arguments $3... on its command line), sends it SIG$2 once it has
# written $1 into the pipe, waits for its end and checks its status 0. The gate of
# the GL switch, when there is one (data/script/gl_gate), stays shut meanwhile: open
# for writing, nothing written, until the game has ended.
end_on_signal() {
  local word=$1 signal=$2
  shift 2
  start_game_for_end "$@"
  [ "$(wait_ready)" = "$word" ] || { cat end.err >&2; fail "the game ended before it said $word"; }
  [ -p data/script/gl_gate ] && exec 5>data/script/gl_gate
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  [ -p data/script/gl_gate ] && exec 5>&-
  cat end.err >&2
  [ "$status" -eq 0 ] || fail "SIG$signal gave exit status $status, expected 0"
}

# The same, and checks that the game ended by itself (the main thread came back, not
# the watchdog) with its files written once, whole.
signal_when_ready() {
  end_on_signal "$@"
  ! grep -q "did not come back within" end.err || fail "the main thread did not come back to the game's end"
  check_written_once
}

case "$mode" in
  end)
    prepare_end "$arg" "$4"
    # The first frame's drawing says so through the pipe, once.
    script_on_first_frame ready.lua <<'LUA'
  local f = io.open("data/script/ready.txt", "w")
  f:write("drawing\n")
  f:close()
LUA
    signal_when_ready drawing "$5" replay/demo.rpl
    ;;
  endchain)
    prepare_end "$arg" "$4"
    # The deepest file of the chain says it runs, once, through a script it loads.
    cat >data/script/ready.lua <<'LUA'
if not kelm_chained then
  kelm_chained = true
  local f = io.open("data/script/ready.txt", "w")
  f:write("chained\n")
  f:close()
end
LUA
    # profile.kms runs at depth 1, so fifteen files fill the console's sixteen levels.
    for n in $(seq 0 14); do
      {
        if [ "$n" -eq 14 ]; then echo "ls ready.lua"; fi
        for i in $(seq 10); do
          if [ "$n" -lt 14 ]; then echo "exec chain$((n + 1)).kms"; else echo "# kelm"; fi
        done
      } >"chain$n.kms"
    done
    echo "exec chain0.kms" >profile.kms
    # The chain stops at its next line: the start-up goes on and the game ends.
    signal_when_ready chained INT
    ;;
  endheld)
    prepare_end "$arg" "$4"
    # On its first drawn frame the script arms the switch and draws: the draw's call of
    # the driver says "held" through the pipe and waits on the gate.
    script_on_first_frame kelm_held.lua <<'LUA'
  local f = io.open("data/script/gl_hold.arm", "w")
  f:close()
  draw_quad(0, 0, 64, 64)
LUA
    mkfifo data/script/gl_gate
    export KELMORAD_TEST_GL_HOLD=data/script/gl_hold.arm
    # The main thread never leaves the driver's call by itself: the gate stays shut.
    end_on_signal held TERM replay/demo.rpl
    grep -qxE "kelmorad: the game did not come back within [0-9]+ s of SIGTERM; the settings and the history were saved" \
      end.err || fail "the quit watchdog did not end the game"
    check_written_once
    ;;
  endfailure)
    prepare_end "$arg" "$4"
    # On its first drawn frame the script sets a position (noted as the script's), arms
    # the switch and sets one again: ODE refuses that one, outside every guard.
    script_on_first_frame kelm_setter.lua <<'LUA'
  set_body_pos(0, 0, 0, 0, 1)
  local f = io.open("data/script/physics_failure.arm", "w")
  f:close()
  set_body_pos(0, 0, 0, 0, 1)
LUA
    export KELMORAD_TEST_SETTER_FAILURE=data/script/physics_failure.arm
    start_game_for_end replay/demo.rpl
    wait_ready >/dev/null
    wait "$pid"
    status=$?
    cat end.err >&2
    [ "$status" -eq 70 ] || fail "the physics failure gave exit status $status, expected 70"
    grep -q "^ODE internal error .*dBodySetPosition" end.err || fail "ODE's own message is missing"
    grep -qE "^kelmorad: the physics engine failed while playing .*, after the script kelm_setter.lua set values in \
the world; the settings and the history were saved$" end.err || fail "the failure's line is missing"
    check_written_once
    ;;
  usage)
    "$exe" -width 800 -h >stdout.txt 2>stderr.txt
    status=$?
    if [ "${KELMORAD_REGENERATE_GOLDEN:-0}" = 1 ]; then
      cp stdout.txt "$arg"
      echo "regenerated $arg"
      exit 0
    fi
    [ "$status" -eq 1 ] || fail "usage exit status $status, expected 1"
    diff -u "$arg" stdout.txt || fail "usage text differs from $arg"
    [ ! -e default.cfg ] || fail "usage wrote default.cfg"
    ;;
  settings)
    copy_game_dir "$arg"
    run_until_quit first
    [ "$status" -eq 0 ] || fail "first run exit status $status"
    grep -qx "unable to open default.cfg" first.err || fail "no first-start message"
    [ -f default.cfg ] || fail "no default.cfg written"
    grep -qx 'framerate "30"' default.cfg || fail 'default.cfg lacks framerate "30"'
    grep -qx 'volume "128"' default.cfg || fail 'default.cfg lacks volume "128"'
    grep -qx "failed to open history.log" first.err || fail "a first start did not miss history.log"
    [ -f history.log ] || fail "no history.log written"
    cp default.cfg first.cfg
    # default.cfg is read after the command line (the README says so): the file's
    # values of the settings it keeps win, and the run writes them back unchanged.
    run_until_quit second -width 800 -framerate 60
    [ "$status" -eq 0 ] || fail "second run exit status $status"
    ! grep -q "unable to open default.cfg" second.err || fail "second run did not find default.cfg"
    ! grep -q "history.log" second.err || fail "second run did not read or write history.log"
    cmp first.cfg default.cfg || fail "second run changed default.cfg (did the command line win over it?)"
    ;;
  window)
    copy_game_dir "$arg"
    [ -f data/script/startup.lua ] || fail "no data/script/startup.lua in $arg"
    printf '\nlocal ran = io.open("data/script/startup_ran.txt", "a")\nif ran then ran:write("kelm\\n") ran:close() end\n' \
      >>data/script/startup.lua
    printf 'resolution 100000 100000\n' >profile.kms
    # The frames uncapped: the title comes with the hundredth drawn frame, which the
    # fixed frame rate would otherwise hold to thirty a second. The cap's own wait is
    # tested in the main loop (tests/app/test_main_loop.cpp).
    run_until_titled game -fixedframerate 0
    [ -s data/script/startup_ran.txt ] || fail "startup.lua did not run at start"
    [ "$geometry" = "1280x720" ] || fail "window geometry '$geometry', expected 1280x720"
    [ "$status" -eq 0 ] || fail "SIGTERM gave exit status $status, expected 0"
    [ "$(head -n 1 default.cfg)" = "#Automatically generated from Setup. Don't edit" ] ||
      fail "default.cfg does not start with its header"
    for message in "Unable to initialize SDL" "Unable to create OpenGL screen" \
                   "create window failed" "Unable to open audio" "SDL_ttf Init failed" \
                   "Failed to create custom cursor" "Failed to load fonts" \
                   "cant open the directory" "unable to open data/online.cfg" \
                   "keeping the built-in game server"; do
      ! grep -qF "$message" game.err || fail "stderr reports: $message"
    done
    ;;
  demo)
    copy_game_dir "$arg"
    cp -r "$arg/replay/." replay/ || fail "copying $arg/replay"
    [ -f replay/demo.rpl ] || fail "no replay/demo.rpl in $arg"
    run_until_quit demo
    [ "$status" -eq 0 ] || fail "demo run exit status $status"
    for message in "No replays found" "replay folder is empty" "Unable to open replay" \
                   "Unable to load replay"; do
      ! grep -qF "$message" demo.err || fail "stderr reports: $message"
    done
    rm -rf replay && mkdir replay
    run_until_quit empty
    [ "$status" -eq 0 ] || fail "empty-folder run exit status $status"
    grep -qx "replay folder is empty" empty.err || fail "an empty replay folder went unreported"
    ;;
  profile)
    copy_game_dir "$arg"
    printf '# kelmorad start-up\r\nexec echo.kms > echo.txt\nhistory > history.txt\n' >profile.kms
    printf '# said by kelm\nlogin kelm s3cret\nnosuch\n' >echo.kms
    printf '  /ms 100\t\n\n/login kelm s3cret\nhello ziz\n' >history.log
    kept=$(printf '/ms 100\n/login kelm ******\nhello ziz')
    run_until_quit first
    [ "$status" -eq 0 ] || fail "first run exit status $status"
    grep -qx "console_open echo.txt" first.err || fail "profile.kms did not open echo.txt"
    grep -qx "console_open history.txt" first.err || fail "profile.kms did not open history.txt"
    [ "$(cat echo.txt)" = "$(printf '# said by kelm\nlogin kelm ******\nnosuch')" ] ||
      fail "echo.txt holds: $(cat echo.txt)"
    [ -f history.txt ] && [ ! -s history.txt ] || fail "history.txt missing or not empty"
    [ "$(cat history.log)" = "$kept" ] || fail "history.log after the first start: $(cat history.log)"
    run_until_quit second
    [ "$status" -eq 0 ] || fail "second run exit status $status"
    ! grep -q "history.log" second.err || fail "second run did not read or write history.log"
    [ "$(cat history.log)" = "$kept" ] || fail "history.log after the second start: $(cat history.log)"
    ! grep -q "s3cret" history.log echo.txt || fail "a password in clear"
    ;;
  runaway)
    [ -n "${DISPLAY:-}" ] || fail "no X display (run the tests with scripts/test)"
    copy_game_dir "$arg"
    # running.txt is a pipe: the read below returns the script's line once the script
    # is about to run its console lines, with no polling. The game's process holds a
    # write end of it from the start (fd 3), so a game that ends first ends the read
    # too.
    mkfifo data/script/running.txt
    for n in $(seq 0 15); do
      for i in $(seq 10); do
        if [ "$n" -lt 15 ]; then echo "exec data/script/chain$((n + 1)).kms"; else echo "# kelm"; fi
      done >"data/script/chain$n.kms"
    done
    : >profile.kms
    # Only the first load writes the pipe: a later one would wait for a reader for ever.
    printf 'if not kelm_started then\n  kelm_started = true\n  local f = io.open("data/script/running.txt", "w")\n  f:write("1\\n")\n  f:close()\nend\nrun_cmd("exec data/script/chain0.kms")\n' \
      >data/script/runaway.lua
    for i in $(seq 50); do echo "ls runaway.lua"; done >>profile.kms
    # Fifty loads of 10 s each are 500 s; honoured, SIGTERM ends the game in a few
    # seconds. A game that ignored it is killed the hang limit after it and the status
    # says so.
    (exec 3>data/script/running.txt
     SDL_VIDEODRIVER=x11 exec "$exe" >runaway.out 2>runaway.err) &
    pid=$!
    started=""
    # The 20 minutes only catch a game that hangs before the script runs.
    read -t "$start_hang_seconds" -r started <data/script/running.txt || true
    [ "$started" = 1 ] || { kill -KILL "$pid" 2>/dev/null; fail "the game ended or hung before the script ran"; }
    kill -TERM "$pid"
    wait_after_sigterm "$hang_seconds" "$pid"
    cat runaway.err >&2
    [ "$status" -eq 0 ] || fail "SIGTERM during a runaway script gave exit status $status, expected 0"
    [ "$(head -n 1 default.cfg)" = "#Automatically generated from Setup. Don't edit" ] ||
      fail "default.cfg not written"
    [ -f history.log ] || fail "history.log not written"
    grep -q "script stopped: the game is closing" runaway.err || fail "no script was reported stopped for the quit"
    ! grep -q "did not come back within" runaway.err || fail "the main thread did not come back to the game's end"
    ! grep -q "LeakSanitizer" runaway.err || fail "the run reported leaks at exit"
    ;;
  hostile)
    [ -n "${DISPLAY:-}" ] || fail "no X display (run the tests with scripts/test)"
    copy_game_dir "$arg"
    fixtures=$(realpath "$4")
    mkdir -p data/script/hostile
    cp "$fixtures"/*.lua data/script/hostile/ || fail "copying the hostile scripts of $fixtures"
    # signal.lua writes its argument into running.txt, a pipe the game holds open for
    # writing from the start (fd 3) and this script for reading (fd 4): the read below
    # returns once the profile has come that far, with no polling, and a game that ends
    # first ends it too. It reads only globals the hostile scripts leave alone.
    mkfifo data/script/running.txt
    printf 'local f = io.open("data/script/running.txt", "w")\nf:write(ARG1, "\\n")\nf:close()\n' \
      >data/script/signal.lua
    count=0
    for script in data/script/hostile/*.lua; do
      echo "ls hostile/$(basename "$script")"
      echo "removehooks kelm"
      count=$((count + 1))
    done >profile.kms
    echo "ls signal.lua survived" >>profile.kms
    for i in $(seq 50); do echo "ls hostile/coroutine_tree.lua"; done >>profile.kms
    # Every hostile script takes its budget of the game's CPU time before the signal:
    # on a loaded machine, minutes of the wall clock. No limit counts them but the
    # 20 minutes that catch a game that hangs.
    (exec 3>data/script/running.txt
     SDL_VIDEODRIVER=x11 exec "$exe" >hostile.out 2>hostile.err) &
    pid=$!
    exec 4<data/script/running.txt
    reached=""
    read -t "$start_hang_seconds" -r reached <&4 || true
    [ "$reached" = survived ] || {
      kill -KILL "$pid" 2>/dev/null
      cat hostile.err >&2
      fail "the game ended or hung before the hostile scripts were through"
    }
    kill -TERM "$pid"
    wait_after_sigterm "$hang_seconds" "$pid"
    exec 4<&-
    cat hostile.err >&2
    [ "$status" -eq 0 ] || fail "SIGTERM after the hostile scripts gave exit status $status, expected 0"
    [ "$(head -n 1 default.cfg)" = "#Automatically generated from Setup. Don't edit" ] ||
      fail "default.cfg not written"
    [ -f history.log ] || fail "history.log not written"
    [ "$count" -ge 8 ] || fail "only $count hostile scripts in $fixtures"
    grep -q "script stopped" hostile.err || fail "no script was reported stopped"
    ! grep -q "Lua panic" hostile.err || fail "a Lua panic"
    ! grep -q "LeakSanitizer" hostile.err || fail "the run reported leaks at exit"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "PASS: $mode"
