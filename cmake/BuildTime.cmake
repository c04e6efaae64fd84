# Keeps a clean build within its time budget: `make demo` and `.ci/run` on two
# cores without ccache (scripts/build-cost measures one, in CPU seconds).
# Measured with GCC 12: a file of the library or the simulator spends about 40%
# of its time parsing the headers its neighbours parse too, and a quarter writing
# full debug information; the generated Python wrappers are the largest file.
# The test executables' files spend a third of their own optimising test code
# nobody needs fast, and most of the rest parsing the same headers as their
# neighbours. Precompiled headers did not pay: loading a GCC precompiled header of
# the standard, GoogleTest and GoogleMock headers costs about what parsing them does.

# The library's layers and the simulator are compiled in batches too, one batch
# per folder (split into batches of at most BURSTMILL_LIBRARY_BATCH_SIZE files):
# the files of a folder share most of their headers, and their one parse is most
# of the saving. A file joins its batch unchanged, so two files of one folder must
# not define file-local names that clash (anonymous namespace, static helpers,
# namespace aliases and using-declarations at file scope): give such a name one of
# its own. A file that must keep a clashing name for now is listed in
# BURSTMILL_UNBATCHED_SOURCES and compiled alone until it is renamed.
option(BURSTMILL_UNITY_LIBRARIES
       "Compile the files of the library's layers and of the simulator in batches (off: each file alone)" ON)
set(BURSTMILL_LIBRARY_BATCH_SIZE 12)

# Files compiled alone although their target is batched (relative to the source
# root), with the file-local names they share with a neighbour.
set(BURSTMILL_UNBATCHED_SOURCES)

function(burstmill_batched_build target)
  if(NOT BURSTMILL_UNITY_LIBRARIES)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  # The batchable files of each folder, in a list named after the folder.
  set(folders)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    if(NOT relative MATCHES "\\.cpp$" OR relative MATCHES "^\\.\\." OR relative IN_LIST BURSTMILL_UNBATCHED_SOURCES)
      continue()
    endif()
    get_filename_component(folder ${relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND folders ${key})
    list(APPEND files_${key} ${source})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  # A folder of n files makes ceil(n / size) batches of nearly equal size.
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} count)
    math(EXPR batches "(${count} + ${BURSTMILL_LIBRARY_BATCH_SIZE} - 1) / ${BURSTMILL_LIBRARY_BATCH_SIZE}")
    set(index 0)
    foreach(source IN LISTS files_${key})
      math(EXPR batch "${index} * ${batches} / ${count}")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${key}_${batch})
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
endfunction()

# How much debug information a RelWithDebInfo build carries: full (-g), lines
# (-g1: functions and line numbers, enough for a backtrace) or none. Full debug
# information makes the compiler and the linker write several times the code's
# size; a build whose programs nobody debugs (the demo) does without.
set(BURSTMILL_DEBUG_INFO full CACHE STRING "Debug information of a RelWithDebInfo build: full, lines or none")
set_property(CACHE BURSTMILL_DEBUG_INFO PROPERTY STRINGS full lines none)
if(BURSTMILL_DEBUG_INFO STREQUAL "lines")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
elseif(BURSTMILL_DEBUG_INFO STREQUAL "none")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
elseif(NOT BURSTMILL_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "BURSTMILL_DEBUG_INFO is full, lines or none, not '${BURSTMILL_DEBUG_INFO}'")
endif()

# The simulated server is test equipment: the tests and the demo wait on the
# calls they make and on its clock, not on its code, and the benchmarks build it
# in a Release tree of their own. Its families register hundreds of commands each
# through templates, which -O2 spends twice the time of -O1 optimising (measured
# on sim/http with GCC 12); in a RelWithDebInfo build it is compiled with -O1.
function(burstmill_simulator_build target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
endfunction()

# Test executables whose files are compiled in batches, sharing one parse of the
# headers (a third of the time again). A file joins its executable's batches
# unchanged, so two files of one executable must not both define a helper of the
# same name in their anonymous namespaces: a helper several files need lives in
# tests/support (or the folder's own support header), and a file-local one gets a
# name of its own. A same-named helper can also hide a shared one without any
# error, so a rename is checked by the tests, not only by the compiler.
set(BURSTMILL_UNITY_TEST_TARGETS common_tests communication_tests rpc_tests api_core_tests api_tests sim_tests)
option(BURSTMILL_UNITY_TESTS
       "Compile the test files of ${BURSTMILL_UNITY_TEST_TARGETS} in batches (off: each file alone, as when checking its includes)"
       ON)

# For a test executable: its own code unoptimised, and batched where listed above.
# The library and the simulator it links keep the build type's flags, so the tests
# exercise the code users run; only the test bodies, and what they instantiate
# from headers, lose -O2.
function(burstmill_quick_test_build target)
  target_compile_options(${target} PRIVATE -O0)
  if(BURSTMILL_UNITY_TESTS AND target IN_LIST BURSTMILL_UNITY_TEST_TARGETS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# Registers a GoogleTest program's tests with ctest, read from the program each
# time it is linked (cmake/GoogleTestList.cmake): one ctest per test, named as
# GoogleTest names it, with the given time limit in seconds.
function(burstmill_discover_tests target timeout_seconds)
  set(script ${CMAKE_SOURCE_DIR}/cmake/GoogleTestList.cmake)
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake)
  add_custom_command(
    OUTPUT ${tests_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D TEST_TIMEOUT=${timeout_seconds} -D DISCOVERY_TIMEOUT=60 -D CTEST_FILE=${tests_file} -P ${script}
    DEPENDS ${target} ${script}
    COMMENT "Listing the tests of ${target}"
    VERBATIM)
  add_custom_target(${target}_list ALL DEPENDS ${tests_file})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
