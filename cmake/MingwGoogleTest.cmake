# GoogleTest for the Windows edition's tests. Debian ships GoogleTest's
# sources for other targets (package googletest, /usr/src/googletest), so the
# first configure of a mingw-w64 build compiles them with the same toolchain
# and installs them into the build folder; find_package() then takes them
# there as it takes the system's package on Linux. A later configure finds
# the installed package and builds nothing.
set(VARNOK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for the Windows tests")
set(VARNOK_GTEST_PREFIX ${CMAKE_BINARY_DIR}/googletest)
set(GTest_DIR ${VARNOK_GTEST_PREFIX}/lib/cmake/GTest CACHE PATH "" FORCE)
if(NOT EXISTS ${GTest_DIR}/GTestConfig.cmake)
  message(STATUS "Building GoogleTest for ${CMAKE_SYSTEM_NAME} into ${VARNOK_GTEST_PREFIX}")
  set(work ${CMAKE_BINARY_DIR}/googletest-build)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${VARNOK_GTEST_SOURCE} -B ${work} -G ${CMAKE_GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=${VARNOK_GTEST_PREFIX} -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  if(NOT failed)
    include(ProcessorCount)
    ProcessorCount(jobs)
    execute_process(
      COMMAND ${CMAKE_COMMAND} --build ${work} --target install --parallel ${jobs}
      OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "GoogleTest could not be built for the Windows tests:\n${log}")
  endif()
endif()
find_package(GTest REQUIRED CONFIG)
