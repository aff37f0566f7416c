# Warnings on our own code only: Debian's headers come in through imported targets,
# which CMake marks as system includes. The developers' trees (scripts/build test,
# tsan, bench) stop at a warning; the game's own build (make run) shows it and goes
# on, so a player's newer compiler with a new warning still builds the game.
option(KELMORAD_WERROR "Stop the build at a warning in the game's own code" OFF)
function(kelmorad_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KELMORAD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# ODE 0.16 marks its geom transforms deprecated, but they are how a joint sphere
# rides on its body (and what contacts report); there is no replacement to move to.
function(kelmorad_allow_ode_deprecated target)
  target_compile_options(${target} PRIVATE -Wno-deprecated-declarations)
endfunction()
