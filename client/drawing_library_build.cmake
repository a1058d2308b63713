# client/app/display/sprite_batch.cpp declares a record of the drawing
# library's surface drawing that the library's header leaves out, with the
# layout read from Debian's build of ClanLib 1.0~svn3827. Another build may
# lay the record out otherwise, and drawing would then write past it without
# a word: the build refuses any drawing library but that one.
# Also runs alone (the tests): cmake -DDRAWING_LIBRARY=<file> -P <this file>

set(FLOECLASH_DRAWING_LIBRARY_BUILD "1.0~svn3827")

function(floeclash_check_drawing_library library)
  # The file itself; Debian may know it by the link's folder (/lib for /usr/lib).
  file(REAL_PATH "${library}" file)
  set(found "it comes from no Debian package")
  execute_process(COMMAND dpkg-query -S "${file}" OUTPUT_VARIABLE owners RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    execute_process(COMMAND dpkg-query -S "${library}" OUTPUT_VARIABLE owners RESULT_VARIABLE status ERROR_QUIET)
  endif()
  if(status EQUAL 0)
    # "libclanapp-1.0v5: /usr/lib/.../libclanDisplay.so.1.0.0" (the package
    # may carry its architecture: "name:amd64: ..."), after any lines of
    # diversions.
    string(REGEX REPLACE "(^|\n)diversion [^\n]*" "" owners "${owners}")
    string(REGEX MATCH "[^\n]+" owner "${owners}")
    string(REGEX REPLACE ": .*$" "" package "${owner}")
    execute_process(COMMAND dpkg-query -W -f=\${Version} "${package}" OUTPUT_VARIABLE version
      RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND version MATCHES "^${FLOECLASH_DRAWING_LIBRARY_BUILD}-")
      return()
    endif()
    set(found "it comes from the package ${package} ${version}")
  endif()
  message(FATAL_ERROR "The drawing library ${file} is not Debian's build of ClanLib "
    "${FLOECLASH_DRAWING_LIBRARY_BUILD}: ${found}. client/app/display/sprite_batch.cpp declares a record "
    "of that library's surface drawing which its header leaves out, with the layout read from that build; "
    "another build may lay the record out otherwise, and drawing would corrupt memory. Build with Debian's "
    "libclanlib-dev ${FLOECLASH_DRAWING_LIBRARY_BUILD}, or read the record's layout anew from the library "
    "at hand and change the version here.")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  floeclash_check_drawing_library("${DRAWING_LIBRARY}")
endif()
