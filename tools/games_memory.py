#!/usr/bin/env python3
"""The game's resident memory over many new games, as a player makes them.

Copies a built game directory (build/release/game) to WORK, writes the offline
fighters' folders there: kelm wears a player's exported set (a textured ball of
11 400 triangles with texture coordinates and normals on each of the 21 parts,
239 400 triangles in some 20 MiB, a 256 x 256 texture each), ziz the densest file of
a MiB on every part (--ziz dense: the head takes 251 658 triangles, the other 20 are
refused by the budget) or what a player ordinarily wears (--ziz ordinary). Then it
starts the game on the current X display, ends the start-up demonstration and
presses Ctrl+N GAMES times, SPACING seconds apart (xdotool: real key events through
the X server), and prints the resident memory (VmRSS), the threads and the open
files after the marked games, each at rest: once no model file has been open for
2 s (the folders read and put on; on a loaded machine that takes a while). With
--malloc-stats, glibc's own figures of every arena (in use against held from the
system) go to WORK/game.err after each mark (gdb calls malloc_stats in the game).

Run it under a display, e.g.
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \\
    tools/games_memory.py build/release/game /tmp/kelm-memory --games 200 -- -shaders 1
Arguments after -- go on the game's command line. A measurement, not a test: the
figures depend on the machine, the driver and what the allocator keeps.
"""
import argparse
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

PARTS = ["HEAD", "BREAST", "CHEST", "STOMACH", "THORAX", "R_PECS", "R_BICEPS", "R_TRICEPS", "L_PECS", "L_BICEPS",
         "L_TRICEPS", "R_HAND", "L_HAND", "R_BUTT", "L_BUTT", "R_THIGH", "L_THIGH", "L_LEG", "R_LEG", "R_FOOT",
         "L_FOOT"]
MARKS = {1, 10, 25, 50, 75, 100, 125, 150, 175, 200, 250, 300}


def exported_ball(radius, sides, rings):
    """A ball as a modelling tool exports it: 2 x sides x rings triangles, f v/vt/vn."""
    v, vt, vn, f = [], [], [], []
    for i in range(rings + 1):
        t = math.pi * i / rings
        for j in range(sides + 1):
            p = 2 * math.pi * j / sides
            n = (math.sin(t) * math.cos(p), math.sin(t) * math.sin(p), math.cos(t))
            v.append("v %.6f %.6f %.6f\n" % (radius * n[0], radius * n[1], radius * n[2]))
            vt.append("vt %.6f %.6f\n" % (j / sides, 1.0 - i / rings))
            vn.append("vn %.4f %.4f %.4f\n" % n)
    at = lambda i, j: 1 + i * (sides + 1) + j
    for i in range(rings):
        for j in range(sides):
            a, b, c, d = at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)
            f.append("f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n" %
                     (a, a, a, b, b, b, c, c, c, a, a, a, c, c, c, d, d, d))
    return "# exported\no ball\n" + "".join(v + vt + vn) + "s 1\n" + "".join(f)


def sheet(cols, rows, w, h, out):
    """A sheet of cols x rows squares in the y-z plane at x = out, both faces."""
    lines = []
    for r in range(rows + 1):
        for c in range(cols + 1):
            lines.append("v %.6f %.6f %.6f\n" % (out, w * (c / cols - 0.5), h * (r / rows - 0.5)))
    at = lambda r, c: 1 + r * (cols + 1) + c
    for r in range(rows):
        for c in range(cols):
            a, b, d, e = at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)
            lines.append("f %d %d %d\nf %d %d %d\nf %d %d %d\nf %d %d %d\n" % (a, b, d, a, d, e, a, d, b, a, e, d))
    return "".join(lines)


def dense_pentagons(faces, out=1.9):
    """The densest file for its bytes: faces of five corners over nine vertices."""
    text = "".join("v %g %g %g\n" % (out, 0.005 * (k % 3), 0.005 * (k // 3)) for k in range(9))
    return text + "f 1 2 3 4 5\n" * faces


def tga(side, seed):
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, side, side, 24, 0)
    return head + bytes((x * 7 + seed * 31) & 255 for x in range(side * 3)) * side


def write_folder(folder, models, textured):
    os.makedirs(folder, exist_ok=True)
    item = []
    for k, text in models.items():
        with open(os.path.join(folder, PARTS[k] + ".obj"), "w") as f:
            f.write(text)
        if textured:
            with open(os.path.join(folder, PARTS[k].lower() + "_obj.tga"), "wb") as f:
                f.write(tga(256, k))
        item.append("OBJ%d 0; 1 %d 255 %d 0 0 1\n" % (k, 26 + k % 20, 1 if textured else 0))
    with open(os.path.join(folder, "item.dat"), "w") as f:
        f.write("".join(item))


def write_folders(work, ziz):
    write_folder(os.path.join(work, "custom", "kelm"), {k: exported_ball(0.1, 76, 75) for k in range(21)}, True)
    if ziz == "dense":
        models = {k: dense_pentagons(83886) for k in range(21)}
    else:
        models = {k: exported_ball(0.125, 50, 50) for k in range(21)}
        models[0] = exported_ball(0.125, 100, 100)
        models[1] = sheet(20, 14, 2.0, 1.4, -0.2)
        models[2] = sheet(15, 8, 3.2, 0.8, -0.15)
        models[11] = sheet(4, 100, 0.06, 1.0, 0.05)
    write_folder(os.path.join(work, "custom", "ziz"), models, False)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("game_dir")
    parser.add_argument("work")
    parser.add_argument("--games", type=int, default=200)
    parser.add_argument("--spacing", type=float, default=2.0, help="seconds between new games")
    parser.add_argument("--ziz", choices=["dense", "ordinary"], default="dense")
    parser.add_argument("--malloc-stats", action="store_true")
    argv = sys.argv[1:]
    game_args = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)

    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # custom/ holds the shipped fighters' own textures, which every game loads: a
    # game directory without them measured a game that draws less than a player's.
    for d in ("data", "replay", "custom"):
        shutil.copytree(os.path.join(args.game_dir, d), os.path.join(work, d))
    shutil.copy(os.path.join(args.game_dir, "kelmorad"), work)
    for d in ("autosave", "stance", "screenshots", "raytrace"):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    write_folders(work, args.ziz)
    # The script counts the new games on the game's standard output.
    with open(os.path.join(work, "data/script/kelm_games.lua"), "w") as f:
        f.write('kelm_games = 0\nadd_hook("new_game", "kelm_games", function()\n'
                '  kelm_games = kelm_games + 1\n  io.write("kelm new game ", kelm_games, "\\n")\n'
                '  io.stdout:flush()\nend)\n')
    with open(os.path.join(work, "profile.kms"), "w") as f:
        f.write("ls kelm_games.lua\n")

    env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1",
               GALLIUM_DRIVER="llvmpipe", MESA_GL_VERSION_OVERRIDE="4.5COMPAT", XCOMPOSEFILE="/dev/null")
    err = open(os.path.join(work, "game.err"), "w")
    game = subprocess.Popen(["./kelmorad"] + game_args, cwd=work, env=env, stdout=subprocess.PIPE, stderr=err,
                            text=True)
    started = [0]
    came = threading.Condition()

    def count_games():
        for line in game.stdout:
            if line.startswith("kelm new game "):
                with came:
                    started[0] = int(line.split()[-1])
                    came.notify_all()

    threading.Thread(target=count_games, daemon=True).start()

    def status(key):
        with open("/proc/%d/status" % game.pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return line.split()[1]

    def files_open():
        return len(os.listdir("/proc/%d/fd" % game.pid))

    def models_open():
        """The model files the game holds open: a folder in reading (the reader
        closes each part's file as it reads it)."""
        n = 0
        for fd in os.listdir("/proc/%d/fd" % game.pid):
            try:
                n += os.readlink("/proc/%d/fd/%s" % (game.pid, fd)).endswith(".obj")
            except OSError:
                pass
        return n

    def wait_for_rest():
        """Until no model file has been open for 2 s (at most 10 minutes: a loaded
        machine reads slowly); True when so."""
        rest_since = None
        for _ in range(6000):
            if models_open() == 0:
                rest_since = rest_since or time.time()
                if time.time() - rest_since >= 2:
                    return True
            else:
                rest_since = None
            time.sleep(0.1)
        return False

    def xdotool(*words):
        return subprocess.run(["xdotool"] + list(words), capture_output=True, text=True).stdout.split()

    window = None
    for _ in range(1200):
        window = (xdotool("search", "--pid", str(game.pid), "--name", "KELMORAD") or [None])[0]
        if window or game.poll() is not None:
            break
        time.sleep(0.1)
    if not window:
        sys.exit("the game showed no window")
    time.sleep(3)
    xdotool("windowfocus", "--sync", window)
    xdotool("mousemove", "--window", window, "640", "360")
    xdotool("key", "Escape")
    time.sleep(1)
    # At rest once the start's read of both folders has ended.
    if not wait_for_rest():
        print("the start's folders were not read within 10 minutes", flush=True)
    print("start: rss %.1f MB, files %d" % (int(status("VmRSS")) / 1024, files_open()), flush=True)
    began = time.time()
    for g in range(1, args.games + 1):
        wanted = started[0] + 1
        # Ctrl held down as a player holds it: the game takes the binding on the key's release.
        xdotool("keydown", "ctrl")
        time.sleep(0.05)
        xdotool("key", "n")
        time.sleep(0.05)
        xdotool("keyup", "ctrl")
        with came:
            came.wait_for(lambda: started[0] >= wanted, timeout=60)
        if started[0] < wanted:
            print("game %d did not start" % g, flush=True)
        time.sleep(args.spacing)
        if g in MARKS or g == args.games:
            # Measured at rest: both folders read and put on, which the model files
            # the game holds tell.
            if not wait_for_rest():
                print("game %d: the folders were not read within 10 minutes" % g, flush=True)
            print("game %3d: rss %.1f MB, threads %s, files %d, %.0f s" %
                  (g, int(status("VmRSS")) / 1024, status("Threads"), files_open(),
                   time.time() - began), flush=True)
            if args.malloc_stats:
                err.write("=== malloc_stats after game %d\n" % g)
                err.flush()
                subprocess.run(["gdb", "-p", str(game.pid), "-batch", "-ex", "call (void)malloc_stats()"],
                               capture_output=True)
    game.send_signal(signal.SIGTERM)
    game.wait(timeout=120)
    print("ended with status %d" % game.returncode, flush=True)


main()
