# Writes the ctest file of one GoogleTest program (cmake -P, after each link of
# the program; see burstmill_discover_tests in cmake/BuildTime.cmake): one ctest
# per test, named as GoogleTest names it (Suite/Instance.Test/Parameter), which
# is also what --gtest_filter takes.
#   -D TEST_EXECUTABLE=<program> -D TEST_WORKING_DIR=<folder> -D TEST_TIMEOUT=<seconds>
#   -D DISCOVERY_TIMEOUT=<seconds> -D CTEST_FILE=<file to write>
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

# The listing names a suite on a line of its own ("Suite/Instance."), then each of
# its tests indented ("  Test/Parameter"). A parameter's or a type's value follows
# as a comment ("  # GetParam() = ..."), free text that stays out of the names:
# printed as bytes, it held pointers, and it made names of hundreds of characters
# that ctest pads every line of its output to.
string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(names "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  " OR line MATCHES "\\.$")
    # A line this cannot read fails the build: a test must not go missing.
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      continue()
    elseif(NOT line MATCHES "^  ([A-Za-z0-9_/]+)$" OR NOT suite)
      message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests: cannot read the line '${line}'")
    endif()
    string(STRIP "${line}" test)
    set(name "${suite}.${test}")
    string(APPEND script
           "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${name}]==]"
           " --gtest_also_run_disabled_tests)\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
           " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] TIMEOUT ${TEST_TIMEOUT})\n")
    if(name MATCHES "(^|[./])DISABLED_")
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
    list(APPEND names "${name}")
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
