# nlohmann-json (Debian's nlohmann-json3-dev), header-only: varnok writes its
# JSON with it. The Windows build takes the same headers, from a folder of
# their own so that the rest of /usr/include stays out of a mingw build.
find_path(VARNOK_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT VARNOK_NLOHMANN_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
set(varnok_json_include ${CMAKE_BINARY_DIR}/nlohmann-json/include)
file(MAKE_DIRECTORY ${varnok_json_include})
file(CREATE_LINK ${VARNOK_NLOHMANN_JSON_INCLUDE}/nlohmann ${varnok_json_include}/nlohmann SYMBOLIC)
add_library(varnok_json INTERFACE)
target_include_directories(varnok_json SYSTEM INTERFACE ${varnok_json_include})
