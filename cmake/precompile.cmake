# kelmorad_precompile(<target> [<header>...]): the standard headers most of a
# library's files read, and the given ones, parsed once for the library into a
# precompiled header. Parsing them was about half of what a file of the larger
# libraries cost to compile under the sanitizers.
function(kelmorad_precompile target)
  target_precompile_headers(${target} PRIVATE <algorithm> <functional> <map> <memory> <string>
                            <vector> ${ARGN})
endfunction()
