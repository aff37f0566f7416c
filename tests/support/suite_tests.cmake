# Registers a test program's tests with CTest. The program is asked for its list after
# every build (as gtest_discover_tests does), and its tests become CTest entries in
# one of two ways:
#
# - SHARDS n: n entries "program#1" ... "program#n", each one process running every
#   n-th test of the program (GoogleTest's own sharding: GTEST_TOTAL_SHARDS and
#   GTEST_SHARD_INDEX). A process start under the sanitizers, the GL driver's first
#   load and the fixtures' once-per-process set-up (a shared window, a game
#   directory) cost more than most tests, and on a small machine a handful of
#   processes a program keeps both cores busy. Every fixture still resets its state
#   before each test, so a test passes in any shard and in any order: a shard runs
#   its tests shuffled (--gtest_shuffle; which tests a shard runs does not depend
#   on the order), so that a test that leans on another one's leftovers fails. The
#   seed is KELMORAD_TEST_SEED's when it is set as ctest starts, else one of
#   GoogleTest's own from the clock; either way the output's first line names it
#   ("Randomizing tests' orders with a seed of N"), and
#   `KELMORAD_TEST_SEED=N ctest --test-dir build/test -R 'program#k'` runs that
#   shard in that order again.
# - otherwise one entry per test suite, "Suite", run with --gtest_filter=Suite.*; a
#   suite of more than KELMORAD_SUITE_CHUNK tests is run as several entries of at most
#   that many ("Suite#1", "Suite#2", ...).
#
# Suites named in PER_TEST keep one process (and one CTest entry, "Suite.Test") per
# test, and suites named in OWN_DISPLAY run on an X server of their own
# (own_display.sh): those that move the real pointer, which every window of a
# shared display sees. Both stay out of the shards.
#
#   kelmorad_suite_tests(target [SHARDS n] [PER_TEST suite...] [OWN_DISPLAY suite...]
#                        [ENVIRONMENT var=value...] [LABELS label...] [TIMEOUT seconds])
#
# TIMEOUT marks the entries allowed a long run (the long games); ctest starts them
# first. A failing entry shows gtest's own output: each test's failures under its
# name and the list of the failed tests at the end; run one test alone with
# `build/test/tests/<program> --gtest_filter=Suite.Test`.
set(KELMORAD_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(KELMORAD_TEST_BATCH 8 CACHE STRING "Test files compiled together in one translation unit")

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode, after a build: exe, props (the configure-time settings) and out.
  cmake_minimum_required(VERSION 3.20)
  include(${props})
  execute_process(COMMAND ${exe} --gtest_list_tests OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${exe} failed (${status}):\n${listing}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    # A suite line: "Suite." or "Prefix/Suite.  # TypeParam = ..."; a test line is
    # indented: "  Test" or "  Test/0  # GetParam() = ...".
    if(line MATCHES "^([^ #]+)\\.")
      set(suite ${CMAKE_MATCH_1})
      list(APPEND suites ${suite})
      set(tests_${suite} "")
    elseif(line MATCHES "^  ([^ #]+)")
      list(APPEND tests_${suite} ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(text "# Made by tests/support/suite_tests.cmake from ${exe} --gtest_list_tests\n")
  if(shards GREATER 0)
    # Read by ctest as it starts (a test include file): the seed of this run.
    string(APPEND text "set(kelmorad_test_seed 0)\n"
                       "if(DEFINED ENV{KELMORAD_TEST_SEED})\n"
                       "  set(kelmorad_test_seed \"\$ENV{KELMORAD_TEST_SEED}\")\n"
                       "endif()\n")
  endif()
  # Properties every entry of this program shares; extra_environment goes first.
  function(entry_properties name extra_environment)
    set(line "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]")
    set(all_environment ${extra_environment} ${environment})
    if(all_environment)
      string(APPEND line " ENVIRONMENT [==[${all_environment}]==]")
    endif()
    if(labels)
      string(APPEND line " LABELS [==[${labels}]==]")
    endif()
    if(timeout)
      # The entries allowed a long run are the long games: ctest starts them first
      # (it starts the highest COST first when it has no times of its own yet,
      # as in a fresh tree), so that the short ones fill the end of a parallel run.
      string(APPEND line " TIMEOUT ${timeout} COST ${timeout}")
    endif()
    set(entry_properties_text "${line})\n" PARENT_SCOPE)
  endfunction()
  if(shards GREATER 0)
    get_filename_component(program ${exe} NAME)
    # The suites that run on their own stay out of the shards.
    set(apart "")
    foreach(suite IN LISTS suites)
      if(suite IN_LIST per_test OR suite IN_LIST own_display)
        list(APPEND apart "${suite}.*")
      endif()
    endforeach()
    set(filter "*")
    if(apart)
      list(JOIN apart ":" excluded)
      set(filter "-${excluded}")
    endif()
    math(EXPR last_shard "${shards} - 1")
    foreach(index RANGE ${last_shard})
      math(EXPR number "${index} + 1")
      set(name "${program}#${number}")
      string(APPEND text "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==] "
                         "--gtest_shuffle \"--gtest_random_seed=\${kelmorad_test_seed}\")\n")
      entry_properties("${name}" "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
      string(APPEND text "${entry_properties_text}")
    endforeach()
  endif()
  foreach(suite IN LISTS suites)
    if(shards GREATER 0 AND NOT suite IN_LIST per_test AND NOT suite IN_LIST own_display)
      continue()
    endif()
    if(suite IN_LIST per_test)
      set(names "")
      foreach(test IN LISTS tests_${suite})
        if(NOT test MATCHES "^DISABLED_")
          list(APPEND names "${suite}.${test}")
        endif()
      endforeach()
      set(filters ${names})
    elseif(suite MATCHES "^DISABLED_")
      continue()
    else()
      set(enabled "")
      foreach(test IN LISTS tests_${suite})
        if(NOT test MATCHES "^DISABLED_")
          list(APPEND enabled "${suite}.${test}")
        endif()
      endforeach()
      list(LENGTH enabled count)
      if(count LESS_EQUAL chunk)
        set(names "${suite}")
        set(filters "${suite}.*")
      else()
        # Chunks of nearly equal size, in the program's own order.
        math(EXPR parts "(${count} + ${chunk} - 1) / ${chunk}")
        set(names "")
        set(filters "")
        set(first 0)
        foreach(part RANGE 1 ${parts})
          math(EXPR last "${count} * ${part} / ${parts}")
          math(EXPR length "${last} - ${first}")
          list(SUBLIST enabled ${first} ${length} members)
          list(JOIN members ":" filter)
          list(APPEND names "${suite}#${part}")
          list(APPEND filters "${filter}")
          set(first ${last})
        endforeach()
      endif()
    endif()
    foreach(name filter IN ZIP_LISTS names filters)
      if(suite IN_LIST own_display)
        string(APPEND text "add_test([==[${name}]==] [==[${own_display_script}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])\n")
      else()
        string(APPEND text "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])\n")
      endif()
      entry_properties("${name}" "")
      string(APPEND text "${entry_properties_text}")
    endforeach()
  endforeach()
  file(WRITE ${out} "${text}")
  return()
endif()

function(kelmorad_suite_tests target)
  cmake_parse_arguments(arg "" "TIMEOUT;SHARDS" "PER_TEST;OWN_DISPLAY;ENVIRONMENT;LABELS" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(props "")
  string(APPEND props "set(per_test [==[${arg_PER_TEST}]==])\n")
  string(APPEND props "set(own_display [==[${arg_OWN_DISPLAY}]==])\n")
  string(APPEND props "set(own_display_script [==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/own_display.sh]==])\n")
  string(APPEND props "set(environment [==[${arg_ENVIRONMENT}]==])\n")
  string(APPEND props "set(labels [==[${arg_LABELS}]==])\n")
  string(APPEND props "set(timeout [==[${arg_TIMEOUT}]==])\n")
  string(APPEND props "set(chunk 12)\n")
  string(APPEND props "set(shards [==[${arg_SHARDS}]==])\n")
  string(APPEND props "set(workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n")
  # Written only when changed; a change relinks the program, which lists it again,
  # and so does a change of this script.
  file(CONFIGURE OUTPUT ${base}_suite_props.cmake CONTENT "${props}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${base}_suite_props.cmake
                                                             ${KELMORAD_SUITE_TESTS_SCRIPT})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D exe=$<TARGET_FILE:${target}> -D props=${base}_suite_props.cmake
            -D out=${base}_suites.cmake -P ${KELMORAD_SUITE_TESTS_SCRIPT}
    VERBATIM)
  # The entries appear once the program is built; until then the file is empty.
  if(NOT EXISTS ${base}_suites.cmake)
    file(WRITE ${base}_suites.cmake "")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_suites.cmake)
  # Each test program compiles against the precompiled gtest header of test_pch:
  # gtest's headers cost a test file about as much as its own code, and one header
  # made once serves them all (tests/CMakeLists.txt defines alike for every test
  # file the macros the system headers read); the ThreadSanitizer tree has a test_pch
  # of its own, and a tree without one makes one per program. -Winvalid-pch with
  # -Werror stops the build if a file ever could not use it.
  # The test files of a program compile in batches of KELMORAD_TEST_BATCH, one
  # translation unit a batch (a unity build): most of a test file's compile time is
  # the headers it shares with its neighbours, parsed and emitted once a batch instead
  # of once a file. A test file therefore keeps its helpers' names apart from the
  # other files of its program. GCC's subobject-linkage warning takes an included
  # file for a header, which a batch's files are; it has nothing to say about them.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KELMORAD_TEST_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(TARGET test_pch)
    target_precompile_headers(${target} REUSE_FROM test_pch)
  else()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector>)
  endif()
endfunction()
