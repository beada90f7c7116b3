# The project's version (project() in the top CMakeLists.txt) is written
# nowhere else: the programs take it from frontend/Version.h (target
# varnok_version), and the manual pages and the Windows readme are made from
# it here, at configure time, into <build>/packaging/.
configure_file(${CMAKE_SOURCE_DIR}/src/frontend/Version.h.in
               ${CMAKE_BINARY_DIR}/include/frontend/Version.h @ONLY)
add_library(varnok_version INTERFACE)
target_include_directories(varnok_version INTERFACE ${CMAKE_BINARY_DIR}/include)

foreach(page VarnokLoader.1 varnok.1)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${page}.in ${CMAKE_BINARY_DIR}/packaging/${page}
                 @ONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/win32/readme.txt.in
               ${CMAKE_BINARY_DIR}/packaging/win32/readme.txt @ONLY)

# The build's identity for varnok --version: the commit and the build date
# (cmake/BuildIdentity.cmake), read at every build into a header that only
# src/frontend/BuildIdentity.cpp includes, so that a new commit recompiles
# that one file. Written once here too, for a first compile and for tools
# that read the compile database.
set(VARNOK_IDENTITY_HEADER ${CMAKE_BINARY_DIR}/include/frontend/BuildIdentity.inc)
set(identity_command ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DOUTPUT=${VARNOK_IDENTITY_HEADER} -P ${CMAKE_CURRENT_LIST_DIR}/BuildIdentity.cmake)
execute_process(COMMAND ${identity_command})
add_custom_target(varnok_build_identity_header
  COMMAND ${identity_command}
  BYPRODUCTS ${VARNOK_IDENTITY_HEADER}
  COMMENT "Reading the commit and the build date"
  VERBATIM)
add_library(varnok_build_identity STATIC ${CMAKE_SOURCE_DIR}/src/frontend/BuildIdentity.cpp)
add_dependencies(varnok_build_identity varnok_build_identity_header)
# One file, compiled as it stands (and so checked by scripts/tidy.sh).
set_target_properties(varnok_build_identity PROPERTIES UNITY_BUILD OFF)
target_include_directories(varnok_build_identity PUBLIC ${CMAKE_SOURCE_DIR}/src
  PRIVATE ${CMAKE_BINARY_DIR}/include)
# Whatever shows the version can show the build's identity with it.
target_link_libraries(varnok_version INTERFACE varnok_build_identity)
