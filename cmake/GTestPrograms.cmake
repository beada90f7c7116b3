# Registers the cases of a GoogleTest program with CTest:
#   varnok_discover_tests(TARGET [gtest_discover_tests options...])
# On Linux this is gtest_discover_tests: one CTest test per case. The Windows
# edition's tests run under wine, where every start of a program costs about
# 0.2 s and listing the cases at build time would start wine outside its
# sandbox; there each test program is one CTest test (its output names every
# case and failure), and the PROPERTIES given apply to it.
include(GoogleTest)

function(varnok_discover_tests target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    gtest_discover_tests(${ARGV})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "DISCOVERY_TIMEOUT;TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY" "PROPERTIES;EXTRA_ARGS")
  add_test(NAME ${target} COMMAND ${target} ${arg_EXTRA_ARGS})
  if(arg_PROPERTIES)
    set_tests_properties(${target} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
