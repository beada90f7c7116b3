# The warnings our own code is held to. They are usage requirements of an
# INTERFACE target that every target of this source tree gets (see
# varnok_warn_targets_in below); code built from outside the tree, such as
# GoogleTest on the Windows edition, keeps its own flags.
#
# -Werror is on in every preset (CMakePresets.json) and in ./test.sh, and off
# for a plain `cmake -S . -B build`, so that a packager's newer compiler with
# new warnings still builds the program.
option(VARNOK_WERROR "Treat compiler warnings as errors" OFF)

add_library(varnok_warnings INTERFACE)
# -Wshadow catches a name that hides another.
target_compile_options(varnok_warnings INTERFACE
  -Wall -Wextra -Wshadow $<$<BOOL:${VARNOK_WERROR}>:-Werror>)

# Conversions that may change a value, for the code that holds to them: the
# Qt-free core, where every byte of the protocol and the files is handled.
add_library(varnok_conversion_warnings INTERFACE)
target_compile_options(varnok_conversion_warnings INTERFACE -Wconversion -Wsign-conversion)

# Gives the warnings to every compiled target defined in DIR and in its
# subfolders inside this source tree.
function(varnok_warn_targets_in dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE varnok_warnings)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${subdir} NORMALIZE inside)
    if(inside)
      varnok_warn_targets_in(${subdir})
    endif()
  endforeach()
endfunction()
