# The same source gives the same bytes, whoever builds it, wherever and
# whenever (scripts/reproducible-build.sh builds twice and compares):
# - no path of the source or the build folder goes into a program: the
#   compilers write the source folder as "." and the build folder as
#   "./build" into file names, debug information and macros (the later map
#   wins where both match, so a build folder inside the source folder keeps
#   its own name);
# - the Windows programs carry no link time in their PE header.
# The time stamps of the packages come from SOURCE_DATE_EPOCH (the commit's
# time; packaging/CPackProjectConfig.cmake.in), the archives are written in
# a fixed order with fixed owners and modes.
add_compile_options(
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=./build)
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
# Folders that an installation creates get the same modes under any umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
