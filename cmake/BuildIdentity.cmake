# Writes the header of the build's identity: the commit the source folder
# stands at and the build date, for varnok --version. Run at every build
# (cmake -DSOURCE_DIR=... -DOUTPUT=... -P BuildIdentity.cmake, from the
# target varnok_build_identity_header of cmake/Version.cmake); the header is
# rewritten only when its text changes, so a build of the same commit
# compiles nothing again.
# - the commit: its first 12 hexadecimal digits, with "-modified" when a
#   tracked file differs from it; "unknown" outside a git checkout;
# - the date (UTC, YYYY-MM-DD): SOURCE_DATE_EPOCH when set, else the
#   commit's time, so that two builds of one commit say the same; outside
#   a git checkout and without SOURCE_DATE_EPOCH, today.
set(commit unknown)
# Only a checkout of this source: a source folder unpacked inside another
# git checkout must not take that one's commit.
execute_process(
  COMMAND git -C "${SOURCE_DIR}" rev-parse --show-toplevel
  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE failed ERROR_QUIET)
file(REAL_PATH "${SOURCE_DIR}" source_path)
if(NOT failed)
  file(REAL_PATH "${top}" top)
endif()
if(NOT failed AND top STREQUAL source_path)
  execute_process(
    COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
endif()
if(NOT failed AND top STREQUAL source_path AND head MATCHES "^[0-9a-f]+$")
  set(commit ${head})
  # --no-optional-locks: reading the state writes nothing into the checkout.
  execute_process(
    COMMAND git --no-optional-locks -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
    OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT changes STREQUAL "")
    string(APPEND commit "-modified")
  endif()
  if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(
      COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
  endif()
endif()
# string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP date "%Y-%m-%d" UTC)
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT [[#pragma once

// Made by cmake/BuildIdentity.cmake at build time; not in the source tree.
#define VARNOK_COMMIT "@commit@"
#define VARNOK_BUILD_DATE "@date@"
]] @ONLY)
