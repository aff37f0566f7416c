# The game directory, ${CMAKE_BINARY_DIR}/game: the executable beside the data it
# reads, every path relative to it. Built with everything else; scripts/run starts
# the game there. The layout itself is cmake/lay_out_game.cmake, which the tests
# also run on directories of their own.
# The fonts must be there when the build starts: a missing package (scripts/setup
# installs them) is named now rather than when the directory is laid out.
include(${CMAKE_CURRENT_LIST_DIR}/game_fonts.cmake)
foreach(entry IN LISTS KELMORAD_FONTS)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 1 source)
  list(GET entry 2 package)
  foreach(file ${source} /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing: install the Debian package ${package} (scripts/setup)")
    endif()
  endforeach()
endforeach()

set(KELMORAD_GAME_DIR ${CMAKE_BINARY_DIR}/game)
set(KELMORAD_LAYOUT_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/lay_out_game.cmake)

add_custom_target(game_dir ALL
  COMMAND ${CMAKE_COMMAND} -DGAME_DIR=${KELMORAD_GAME_DIR} -P ${KELMORAD_LAYOUT_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kelmorad> ${KELMORAD_GAME_DIR}/
  DEPENDS kelmorad ${KELMORAD_LAYOUT_SCRIPT} ${CMAKE_CURRENT_LIST_DIR}/game_fonts.cmake
  COMMENT "Laying out the game directory ${KELMORAD_GAME_DIR}"
  VERBATIM)
# The generated textures and sounds belong to the same directory (tools/ writes
# them there).
add_dependencies(game_dir game_textures game_sounds)

# Copies the project's own files matching pattern (under data/<subdir> of the source
# tree) into the game directory's data/<subdir> when they change, as target name; a
# player's own files there are left alone.
function(kelmorad_copy_data name subdir pattern what)
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/${subdir}/${pattern})
  add_custom_target(${name} ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KELMORAD_GAME_DIR}/data/${subdir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} ${KELMORAD_GAME_DIR}/data/${subdir}/
    COMMENT "Copying the project's ${what} into ${KELMORAD_GAME_DIR}/data/${subdir}"
    VERBATIM)
  add_dependencies(game_dir ${name})
endfunction()

# The mods, and the scripts (startup.lua, which every script load runs first).
kelmorad_copy_data(game_mods mod "*.kmm" mods)
kelmorad_copy_data(game_scripts script "*.lua" scripts)
# The fight school's lessons and challenge, and the shop's scene.
kelmorad_copy_data(game_tutorial_scripts script/tutorial "*.lua" "fight school scripts")
kelmorad_copy_data(game_shop_scripts script/kelmshop "*.lua" "shop scripts")
# The world-shader files of the Shaders window (daylight.inc is the start-up look).
kelmorad_copy_data(game_shaders shader "*.inc" "world-shader files")

# The project's own replays (data/replay/ in the source tree, beside data/mod: the
# demo a fresh start plays and system/kelmshop.rpl of the shop scene, written by
# tools/make_replays), copied into the game directory's replay/ when they change; a
# player's replays stay.
add_custom_target(game_replays ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELMORAD_GAME_DIR}/replay/system
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/replay/demo.rpl ${KELMORAD_GAME_DIR}/replay/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/replay/system/kelmshop.rpl
          ${KELMORAD_GAME_DIR}/replay/system/
  COMMENT "Copying the project's replays into ${KELMORAD_GAME_DIR}/replay"
  VERBATIM)
add_dependencies(game_dir game_replays)

# The online configuration (data/online.cfg in the source tree: the hosts the game
# talks to), copied into the game directory's data/ when it changes.
add_custom_target(game_online_config ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELMORAD_GAME_DIR}/data
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/online.cfg ${KELMORAD_GAME_DIR}/data/
  COMMENT "Copying the online configuration into ${KELMORAD_GAME_DIR}/data"
  VERBATIM)
add_dependencies(game_dir game_online_config)
