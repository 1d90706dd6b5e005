# The same commit gives the same packages, byte for byte, whatever folder it is built in, whenever,
# under any time zone and umask (`make check-reproducible` builds twice and compares).
#
# One date stands for the time of the build wherever a package records one:
# WORTWISE_SOURCE_DATE_EPOCH, seconds since 1970 UTC. It is SOURCE_DATE_EPOCH when that is set,
# else the date of the last commit, else (a tree without its git history) the date of the newest
# entry of packaging/changelog.in. It is fixed when CMake configures; `make package` and
# `make package-windows` configure every time, so a new commit gives them its date.

# The date of the newest changelog entry: its trailer line " -- Name <address>  Tue, 15 Dec 2026
# 10:00:00 +0000", the form Debian's changelogs use, read by date(1).
function(wortwise_changelog_epoch changelog out)
  file(STRINGS ${changelog} trailers REGEX "^ -- .*  [A-Z][a-z][a-z], ")
  list(GET trailers 0 trailer)
  string(REGEX REPLACE "^.*  " "" stamp "${trailer}")
  execute_process(COMMAND date -u -d "${stamp}" +%s OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_result)
  if(NOT date_result EQUAL 0)
    message(FATAL_ERROR "${changelog}: no date in its newest trailer line: \"${trailer}\"")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(WORTWISE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(source_date_from "SOURCE_DATE_EPOCH")
else()
  # Only the tree's own history: an unpacked tree inside another repository is not that
  # repository's last commit.
  find_package(Git QUIET)
  if(EXISTS ${PROJECT_SOURCE_DIR}/.git AND GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE WORTWISE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_result ERROR_VARIABLE git_error)
    if(NOT git_result EQUAL 0)
      # Git refuses, for instance, a repository another user owns: two builds of one commit
      # would then disagree on the date. Setting SOURCE_DATE_EPOCH settles it.
      message(FATAL_ERROR "The date of the last commit is needed as the build's date, and git "
                          "does not give it: ${git_error}Set SOURCE_DATE_EPOCH instead.")
    endif()
    set(source_date_from "the last commit")
  else()
    wortwise_changelog_epoch(${PROJECT_SOURCE_DIR}/packaging/changelog.in
                             WORTWISE_SOURCE_DATE_EPOCH)
    set(source_date_from "the newest entry of packaging/changelog.in")
  endif()
endif()
if(NOT WORTWISE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The build's date (from ${source_date_from}) is not a number of seconds "
                      "since 1970: \"${WORTWISE_SOURCE_DATE_EPOCH}\"")
endif()
message(STATUS "Date of the build: ${WORTWISE_SOURCE_DATE_EPOCH}, from ${source_date_from}")

# The commit the build information names (support/write-buildinfo.sh): the tree's own, with
# "-dirty" after it when tracked files differ from it, as they are then what was built; "-" in a
# tree without its git history.
set(WORTWISE_SOURCE_COMMIT -)
find_package(Git QUIET)
if(EXISTS ${PROJECT_SOURCE_DIR}/.git AND GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse HEAD
                  OUTPUT_VARIABLE WORTWISE_SOURCE_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} status --porcelain
                          --untracked-files=no
                  OUTPUT_VARIABLE git_changes RESULT_VARIABLE git_status_result ERROR_QUIET)
  if(NOT git_result EQUAL 0 OR NOT git_status_result EQUAL 0)
    set(WORTWISE_SOURCE_COMMIT -)
  elseif(git_changes)
    string(APPEND WORTWISE_SOURCE_COMMIT "-dirty")
  endif()
endif()

# Paths in the debugging information (the build folder, each source file) and in __FILE__ are
# written relative to the tree, so that the folder the tree is in leaves no trace: the debugging
# information goes into the ELF build ID, which stays when the programs are stripped. A build
# folder outside the tree is written as ./build. GCC and Clang take these two flags alike (MinGW
# is GCC); -ffile-prefix-map would also move the paths the coverage counts record.
add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=. -fmacro-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${PROJECT_BINARY_DIR} NORMALIZE binary_dir_in_tree)
if(NOT binary_dir_in_tree)
  add_compile_options(-fdebug-prefix-map=${PROJECT_BINARY_DIR}=./build
                      -fmacro-prefix-map=${PROJECT_BINARY_DIR}=./build)
endif()
# The time of the build compiled into a program (__DATE__, __TIME__) is an error, not a warning.
add_compile_options(-Wdate-time)
