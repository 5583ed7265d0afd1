# `cmake --install` into an empty prefix as a user does: bin/quenfrel runs and
# prints its version, each of its commands shows an example in its --help and
# has its section in the manual page and the guide, and the page renders
# without a warning.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DGUIDE=... -DGROFF=... [-DMANDOC=...]
#         -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

execute_process(COMMAND ${PREFIX}/bin/quenfrel --version OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version STREQUAL "quenfrel ${VERSION}\n")
  message(FATAL_ERROR "installed bin/quenfrel --version gave \"${version}\" (${result})")
endif()

# The editor page, and `quenfrel editor` telling where it was installed.
set(editor ${PREFIX}/share/quenfrel/quenfrel-editor.html)
if(NOT EXISTS ${editor})
  message(FATAL_ERROR "no editor page at ${editor}")
endif()
execute_process(COMMAND ${PREFIX}/bin/quenfrel editor OUTPUT_VARIABLE said RESULT_VARIABLE result)
string(FIND "${said}" "${editor}\n" at)
if(NOT result EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "installed quenfrel editor did not name ${editor}:\n${said}")
endif()

set(page ${PREFIX}/share/man/man1/quenfrel.1)
if(NOT EXISTS ${page})
  message(FATAL_ERROR "no manual page at ${page}")
endif()
file(READ ${page} text)
foreach(heading ".SH NAME" ".SH SYNOPSIS" ".SS build" ".SS inspect" ".SS extract" ".SS preview"
        ".SH EXIT STATUS" ".SH EXAMPLES")
  string(FIND "${text}" "\n${heading}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page has no \"${heading}\"")
  endif()
endforeach()
# Every command the tool lists has its section in the page and in the guide,
# and its --help shows how it is used.
execute_process(COMMAND ${PREFIX}/bin/quenfrel --help OUTPUT_VARIABLE usage RESULT_VARIABLE result)
string(REGEX MATCHALL "\n  [a-z]+  " listed "${usage}")
if(NOT result EQUAL 0 OR NOT listed)
  message(FATAL_ERROR "quenfrel --help lists no commands (${result}):\n${usage}")
endif()
file(READ ${GUIDE} guide)
foreach(entry ${listed})
  string(STRIP "${entry}" command)
  string(FIND "${text}" "\n.SS ${command}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page has no section for ${command}")
  endif()
  string(FIND "${guide}" "\n${command}: " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${GUIDE} describes no ${command}")
  endif()
  execute_process(COMMAND ${PREFIX}/bin/quenfrel ${command} --help
                  OUTPUT_VARIABLE help RESULT_VARIABLE result)
  string(FIND "${help}" "\n  quenfrel ${command} " at)
  if(NOT result EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "quenfrel ${command} --help shows no example (${result}):\n${help}")
  endif()
endforeach()

if(text MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "the manual page keeps a placeholder: ${CMAKE_MATCH_0}")
endif()

# What `man -l` runs, with every warning on; any message fails.
execute_process(COMMAND ${GROFF} -ww -z -man ${page} ERROR_VARIABLE warnings RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR warnings)
  message(FATAL_ERROR "groff -ww -z -man ${page}:\n${warnings}")
endif()
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -T lint -W warning ${page}
                  OUTPUT_VARIABLE warnings ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR warnings OR errors)
    message(FATAL_ERROR "mandoc -T lint ${page}:\n${warnings}${errors}")
  endif()
endif()
