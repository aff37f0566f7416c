# Warnings as errors on our own code only: Debian's headers come in through
# imported targets, which CMake marks as system includes.
function(kelmorad_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# ODE 0.16 marks its geom transforms deprecated, but they are how a joint sphere
# rides on its body (and what contacts report); there is no replacement to move to.
function(kelmorad_allow_ode_deprecated target)
  target_compile_options(${target} PRIVATE -Wno-deprecated-declarations)
endfunction()
