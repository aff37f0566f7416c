#!/usr/bin/env bash
# Checks the laid-out game directory and that laying out again keeps a player's files.
#   check_game_dir.sh GAME CMAKE LAYOUT_SCRIPT FONT_TABLE (cmake/game_fonts.cmake)
set -uo pipefail

game=$1
cmake=$2
layout=$3
font_table=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

folders="replay autosave stance screenshots raytrace custom custom/kelm custom/ziz
         custom/kelmko custom/divir data/fonts data/textures data/mod data/script
         data/shader data/sounds"

# The built directory: every folder, the three fonts with their copyright files, the
# executable, the online configuration, the scripts' startup.lua and the default
# hair and flame pictures.
for f in $folders; do [ -d "$game/$f" ] || fail "missing folder $f"; done
# The mod editor's exports (a name with blanks, so not in the list above).
[ -d "$game/player exported mods" ] || fail "missing folder player exported mods"
# The font table's entries: "name|Debian font file|package".
entries=$(grep -o '"[a-z]*\.ttf|[^"]*"' "$font_table" | tr -d '"')
[ "$(echo "$entries" | wc -l)" -eq 3 ] || fail "the font table names $(echo "$entries" | wc -l) fonts, not 3"
for entry in $entries; do
  IFS='|' read -r name source package <<<"$entry"
  cmp -s "$source" "$game/data/fonts/$name" || fail "$name is not $source"
  cmp -s "/usr/share/doc/$package/copyright" "$game/data/fonts/$package.copyright" ||
    fail "the copyright file of $package"
done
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
  "$cmake" -DGAME_DIR="$dir/game" -P "$layout" || fail "layout failed"
}
lay_out
for f in $folders; do [ -d "$dir/game/$f" ] || fail "fresh layout lacks $f"; done
for entry in $entries; do
  IFS='|' read -r name source package <<<"$entry"
  [ -s "$dir/game/data/fonts/$name" ] || fail "fresh layout lacks $name"
done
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
