#!/usr/bin/env bash
# Checks the laid-out game directory and that laying out again keeps a player's files.
#   check_game_dir.sh GAME CMAKE LAYOUT_SCRIPT FONT_SOURCE_DIR FONT_COPYRIGHT
set -uo pipefail

game=$1
cmake=$2
layout=$3
fonts=$4
copyright=$5
fail() { echo "FAIL: $*" >&2; exit 1; }

folders="replay autosave stance screenshots raytrace custom custom/kelm custom/ziz
         custom/kelmko custom/divir data/fonts data/textures data/mod data/script
         data/shader data/sounds"

# The built directory: every folder, the three fonts with the copyright file, the
# executable, the online configuration, the scripts' startup.lua and the default
# hair and flame pictures.
for f in $folders; do [ -d "$game/$f" ] || fail "missing folder $f"; done
# The mod editor's exports (a name with blanks, so not in the list above).
[ -d "$game/player exported mods" ] || fail "missing folder player exported mods"
cmp -s "$fonts/DejaVuSans-Bold.ttf" "$game/data/fonts/kelmorad.ttf" || fail "kelmorad.ttf"
cmp -s "$fonts/DejaVuSans.ttf" "$game/data/fonts/ascii.ttf" || fail "ascii.ttf"
cmp -s "$fonts/DejaVuSansCondensed-Bold.ttf" "$game/data/fonts/misc.ttf" || fail "misc.ttf"
cmp -s "$copyright" "$game/data/fonts/copyright" || fail "the fonts' copyright file"
[ -x "$game/kelmorad" ] || fail "no kelmorad executable in $game"
grep -qx 'gameserver "[^"]*\.invalid:[0-9]*"' "$game/data/online.cfg" || fail "data/online.cfg lacks its gameserver"
grep -q '^function remove_hooks(set)' "$game/data/script/startup.lua" || fail "data/script/startup.lua lacks remove_hooks"
# The hair and flame pictures every fighter without its own falls back to.
[ -s "$game/custom/kelm/hair.tga" ] || fail "custom/kelm lacks hair.tga"
[ -s "$game/custom/ziz/flame.tga" ] || fail "custom/ziz lacks flame.tga"

# A fresh layout, a player's files, a second layout.
dir=$(mktemp -d /tmp/kelmorad-layout-XXXXXX)
trap 'rm -rf "$dir"' EXIT
lay_out() {
  "$cmake" -DGAME_DIR="$dir/game" -DFONT_SOURCE_DIR="$fonts" -DFONT_COPYRIGHT="$copyright" \
    -P "$layout" || fail "layout failed"
}
lay_out
for f in $folders; do [ -d "$dir/game/$f" ] || fail "fresh layout lacks $f"; done
echo shot >"$dir/game/screenshots/screenshot-01-02-03-04.bmp"
echo replay >"$dir/game/replay/mine.rpl"
echo 'width "800"' >"$dir/game/default.cfg"
mkdir -p "$dir/game/custom/kelm" && echo item >"$dir/game/custom/kelm/item.dat"
lay_out
[ "$(cat "$dir/game/screenshots/screenshot-01-02-03-04.bmp")" = shot ] || fail "screenshot lost"
[ "$(cat "$dir/game/replay/mine.rpl")" = replay ] || fail "replay lost"
[ "$(cat "$dir/game/default.cfg")" = 'width "800"' ] || fail "default.cfg changed"
[ "$(cat "$dir/game/custom/kelm/item.dat")" = item ] || fail "customisation lost"
echo "PASS"
