# Runs when installing, after the library has been copied: when it went into a folder that the
# dynamic loader searches, brings the loader's cache up to date, so that programs linked against it
# start without LD_LIBRARY_PATH. Expects `zarn_library_folder`, the library's folder as installed.
#
# A staged install (DESTDIR) is left to the package's own scripts. So is a private prefix: its
# programs find the library through their run path. An install that cannot write the cache says so
# and still succeeds.

if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
endif()

# Not on the PATH of an ordinary user on Debian.
find_program(ldconfig ldconfig PATHS /sbin /usr/sbin NO_CACHE)
if(NOT ldconfig)
    return()
endif()

cmake_path(ABSOLUTE_PATH zarn_library_folder BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
    NORMALIZE)
file(REAL_PATH "${zarn_library_folder}" installed)

# -v lists each folder as "folder: (from where it is configured)"; -N and -X change nothing. Folders
# that are the same through a link (/lib and /usr/lib) are listed once, under either name.
execute_process(COMMAND "${ldconfig}" -v -N -X OUTPUT_VARIABLE listing ERROR_QUIET)
string(REGEX MATCHALL "(^|\n)/[^:\n]*:" folders "${listing}")
set(searched FALSE)
foreach(folder IN LISTS folders)
    string(REGEX REPLACE "^\n?(.*):$" "\\1" folder "${folder}")
    file(REAL_PATH "${folder}" folder)
    if(folder STREQUAL installed)
        set(searched TRUE)
    endif()
endforeach()

if(NOT searched)
    message(STATUS "Not in the loader's cache: ${zarn_library_folder} is not one of its folders")
    return()
endif()

# ldconfig writes the cache beside /etc/ld.so.cache and renames it over that.
execute_process(COMMAND test -w /etc RESULT_VARIABLE cannot_write)
if(cannot_write)
    message(STATUS "Not in the loader's cache: run ${ldconfig} as root")
    return()
endif()

message(STATUS "Updating the loader's cache: ${ldconfig}")
execute_process(COMMAND "${ldconfig}" RESULT_VARIABLE failed)
if(failed)
    message(WARNING "${ldconfig} failed: programs may not find the library until it has run")
endif()
