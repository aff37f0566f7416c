# Lays out a game directory: the folders the game reads and writes, and the fonts
# with their copyright file. Run in script mode:
#   cmake -DGAME_DIR=<dir> -DFONT_SOURCE_DIR=<dir> -DFONT_COPYRIGHT=<file> -P lay_out_game.cmake
# Laying out again only adds what is missing and refreshes the game's own copies of
# the fonts; nothing else in the directory is touched, so a player's replays,
# screenshots, customisations and settings survive every build.
#
# The fonts are DejaVu fonts of Debian's fonts-dejavu-core, copied under the names
# the game opens:
#   data/fonts/kelmorad.ttf  <- DejaVuSans-Bold.ttf             (big and medium slots)
#   data/fonts/ascii.ttf     <- DejaVuSans.ttf                  (the chat font)
#   data/fonts/misc.ttf      <- DejaVuSansCondensed-Bold.ttf    (the fourth slot)
#   data/fonts/copyright     <- the package's copyright file
cmake_minimum_required(VERSION 3.25)

foreach(var GAME_DIR FONT_SOURCE_DIR FONT_COPYRIGHT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "lay_out_game.cmake needs -D${var}=...")
  endif()
endforeach()

# custom/ holds a folder for each of the four default fighters: the game looks in
# them for a fighter's textures and, at every start, for music, and a missing one is
# reported as an error. The build draws the textures of kelm, ziz and kelmko
# (tools/make_custom_textures); divir starts empty.
set(folders
  replay autosave stance screenshots raytrace custom
  custom/kelm custom/ziz custom/kelmko custom/divir
  data/fonts data/textures data/mod data/script data/shader data/sounds
  "player exported mods")
foreach(folder IN LISTS folders)
  file(MAKE_DIRECTORY "${GAME_DIR}/${folder}")
endforeach()

set(font_map
  "DejaVuSans-Bold.ttf=kelmorad.ttf"
  "DejaVuSans.ttf=ascii.ttf"
  "DejaVuSansCondensed-Bold.ttf=misc.ttf")
foreach(pair IN LISTS font_map)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  file(COPY_FILE "${FONT_SOURCE_DIR}/${source}" "${GAME_DIR}/data/fonts/${target}"
       ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE "${FONT_COPYRIGHT}" "${GAME_DIR}/data/fonts/copyright" ONLY_IF_DIFFERENT)
