# ZEROES_SOURCE_DATE_EPOCH: the one time written into what the build makes (the
# manual page's date, the Debian changelog, the timestamps in every package),
# so that one commit gives the same bytes wherever and whenever it is built.
# SOURCE_DATE_EPOCH where it is set; otherwise the time of the last commit; in a
# tree that is no git checkout (an unpacked source archive, whose files carry
# the commit's time) or where git is missing, the time of CMakeLists.txt.
include_guard(GLOBAL)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ZEROES_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(source_date_from "SOURCE_DATE_EPOCH")
else()
  find_package(Git QUIET)
  set(commit_time "")
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_failed ERROR_QUIET)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --absolute-git-dir
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_failed)
      set(commit_time "")
    elseif(EXISTS "${git_dir}/logs/HEAD")
      # A new commit or checkout changes the time, so configure again then.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
    endif()
  endif()
  if(commit_time MATCHES "^[0-9]+$")
    set(ZEROES_SOURCE_DATE_EPOCH "${commit_time}")
    set(source_date_from "the last commit")
  else()
    file(TIMESTAMP "${PROJECT_SOURCE_DIR}/CMakeLists.txt" ZEROES_SOURCE_DATE_EPOCH "%s" UTC)
    set(source_date_from "the time of CMakeLists.txt (no git checkout, or no git)")
  endif()
endif()
if(NOT ZEROES_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "zeroes: SOURCE_DATE_EPOCH must be a count of seconds, "
                      "not \"${ZEROES_SOURCE_DATE_EPOCH}\"")
endif()

# For the rest of the configure the environment's SOURCE_DATE_EPOCH is the
# source date, which string(TIMESTAMP), file(ARCHIVE_CREATE) and groff read in
# place of the clock. (The build runs in the caller's own environment.)
set(ENV{SOURCE_DATE_EPOCH} "${ZEROES_SOURCE_DATE_EPOCH}")
string(TIMESTAMP ZEROES_SOURCE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ZEROES_SOURCE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP ZEROES_RPM_DATE "%a %b %d %Y" UTC)
message(STATUS "zeroes: source date ${ZEROES_SOURCE_DATE_RFC2822}, from ${source_date_from}")
