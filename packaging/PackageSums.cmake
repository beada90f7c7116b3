# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS,
# after DebArchiveModes.cmake): SHA256SUMS beside them, in the form
# sha256sum -c reads, one line per package file. cpack -G DEB and cpack -G
# RPM run one after the other into one folder, so the lines of the packages
# just made replace theirs and the other lines stay, sorted by file name.
# The packages are still in cpack's working folder here; cpack copies them
# into CPACK_PACKAGE_DIRECTORY (the build folder, or cpack -B) afterwards.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  file(SHA256 ${package} sum)
  set(sums_file ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS)
  set(lines)
  if(EXISTS ${sums_file})
    file(STRINGS ${sums_file} lines)
    list(FILTER lines EXCLUDE REGEX "^[0-9a-f]+  ${name}$")
  endif()
  list(APPEND lines "${sum}  ${name}")
  # Sorted by the name after the sum.
  list(TRANSFORM lines REPLACE "^([0-9a-f]+)  (.*)$" "\\2  \\1")
  list(SORT lines)
  list(TRANSFORM lines REPLACE "^(.*)  ([0-9a-f]+)$" "\\2  \\1")
  list(JOIN lines "\n" text)
  file(WRITE ${sums_file} "${text}\n")
endforeach()
