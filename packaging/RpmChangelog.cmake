# The RPM package's %changelog, made from the Debian changelog so that the
# project keeps one history:
#   varnok_rpm_changelog(DEBIAN_CHANGELOG OUTPUT RELEASE)
# A Debian entry
#   varnokloader (2.3) stable; urgency=medium
#     * First line of an item,
#       its next line.
#    -- Name <mail>  Tue, 15 Dec 2026 10:00:00 +0000
# becomes
#   * Tue Dec 15 2026 Name <mail> - 2.3-RELEASE
#   - First line of an item,
#     its next line.
# Newest first, as in both formats. A line of another shape stops the
# configure, so that nothing is lost on the way.
function(varnok_rpm_changelog debian_changelog output release)
  file(STRINGS ${debian_changelog} lines ENCODING UTF-8)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_changelog})
  set(result "")
  set(items "")
  set(version "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^varnokloader \\(([^)]+)\\) ")
      set(version ${CMAKE_MATCH_1})
      set(items "")
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      if(version STREQUAL "" OR items STREQUAL "")
        message(FATAL_ERROR "${debian_changelog}: an entry without version or items ends at: ${line}")
      endif()
      if(NOT result STREQUAL "")
        string(APPEND result "\n")
      endif()
      string(APPEND result "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} "
                           "${CMAKE_MATCH_1} - ${version}-${release}\n${items}")
      set(version "")
      set(items "")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${debian_changelog}: a line the RPM changelog cannot take: ${line}")
    endif()
  endforeach()
  if(result STREQUAL "" OR NOT version STREQUAL "")
    message(FATAL_ERROR "${debian_changelog}: no complete entry")
  endif()
  file(WRITE ${output} "${result}")
endfunction()
