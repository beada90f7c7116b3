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
