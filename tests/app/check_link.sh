#!/usr/bin/env bash
# The libraries the game loads, its own and theirs: the widget library's core and
# OpenGL graphics must be there, its SDL 1.2 back end and SDL 1.2 itself never.
set -euo pipefail
exe=$1
libs=$(ldd "$exe")
status=0
for wanted in libguichan- libguichan_opengl- libSDL2-2.0; do
  if ! grep -q "$wanted" <<<"$libs"; then
    echo "missing: $wanted" >&2
    status=1
  fi
done
for banned in libguichan_sdl libSDL-1.2 libSDL_image-1.2 libSDL_ttf-2.0.so libSDL_mixer-1.2; do
  if grep -q "$banned" <<<"$libs"; then
    echo "linked: $banned" >&2
    status=1
  fi
done
exit $status
