# Lays out a game directory: the folders the game reads and writes, and the fonts
# with their packages' copyright files (cmake/game_fonts.cmake says which). Run in
# script mode:
#   cmake -DGAME_DIR=<dir> -P lay_out_game.cmake
# Laying out again only adds what is missing and refreshes the game's own copies of
# the fonts; nothing else in the directory is touched, so a player's replays,
# screenshots, customisations and settings survive every build.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED GAME_DIR)
  message(FATAL_ERROR "lay_out_game.cmake needs -DGAME_DIR=...")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_fonts.cmake)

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

foreach(entry IN LISTS KELMORAD_FONTS)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 source)
  list(GET entry 2 package)
  file(COPY_FILE "${source}" "${GAME_DIR}/data/fonts/${target}" ONLY_IF_DIFFERENT)
  file(COPY_FILE "/usr/share/doc/${package}/copyright" "${GAME_DIR}/data/fonts/${package}.copyright"
       ONLY_IF_DIFFERENT)
endforeach()
