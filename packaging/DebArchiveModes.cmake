# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack's DEB generator writes each member of the .deb's ar archive
# (debian-binary, control.tar.gz, data.tar.gz) with the mode of the
# temporary file it came from, so the builder's umask showed in the package:
# 100664 under umask 002, 100644 under 022. Every member gets the mode
# dpkg-deb itself writes, 100644, so that the package is the same bytes
# whoever makes it. Nothing else in the archive changes.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} archive_size)
  file(READ ${package} magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is no ar archive")
  endif()
  file(WRITE ${package}.mode "100644  ")
  # Each member: a 60-byte header (name 16, time 12, owner 6, group 6,
  # mode 8, size 10, end 2), its data, padded to an even length.
  set(header 8)
  while(header LESS archive_size)
    file(READ ${package} field OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${field}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no member size at ${header}")
    endif()
    math(EXPR mode_offset "${header} + 40")
    execute_process(
      COMMAND dd if=${package}.mode of=${package} bs=1 seek=${mode_offset} conv=notrunc status=none
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: the mode at ${mode_offset} could not be written")
    endif()
    math(EXPR header "${header} + 60 + ${size} + ${size} % 2")
  endwhile()
  file(REMOVE ${package}.mode)
endforeach()
