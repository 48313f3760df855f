# Checks the manual page PAGE: groff finds nothing to warn about, and man
# renders it at 80 columns with no line wider than that.

execute_process(COMMAND groff -man -Tutf8 -ww -z "${PAGE}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff (${result}) on ${PAGE}:\n${warnings}")
endif()

# The C locale keeps the rendering in ASCII, so that bytes count columns.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=MAN_KEEP_FORMATTING MANWIDTH=80 LC_ALL=C
                        man -l "${PAGE}"
                RESULT_VARIABLE result OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l (${result}) on ${PAGE}:\n${warnings}")
endif()
get_filename_component(name "${PAGE}" NAME_WE)
string(TOUPPER "${name}(1)" header)
string(FIND "${page}" "${header}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "man -l rendered no page header:\n${page}")
endif()
string(REPEAT "[^\n]" 81 tooWide)
string(REGEX MATCH "${tooWide}[^\n]*" line "${page}")
if(NOT line STREQUAL "")
  message(FATAL_ERROR "a line wider than 80 columns:\n${line}")
endif()
