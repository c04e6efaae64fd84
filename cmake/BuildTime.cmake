# Keeps a clean build within its time budget: `make demo` and `.ci/run` on two
# cores without ccache. Measured with GCC 12, the test executables took about 60%
# of the compiler's time; a test file spends a third of its own optimising test
# code nobody needs fast, and most of the rest parsing the same headers as its
# neighbours. Precompiled headers did not pay: loading a GCC precompiled header of
# the standard, GoogleTest and GoogleMock headers costs about what parsing them does.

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
