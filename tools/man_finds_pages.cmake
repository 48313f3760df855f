# expect_man_finds(MAN_DIR WHERE PAGE...): man, searching MAN_DIR alone,
# finds and renders each PAGE with its header, as it does once the pages are
# installed; WHERE names MAN_DIR's origin in the failure.
function(expect_man_finds man_dir where)
  foreach(page IN LISTS ARGN)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=MAN_KEEP_FORMATTING MANWIDTH=80 LC_ALL=C
                            man -M "${man_dir}" ${page}
                    RESULT_VARIABLE result OUTPUT_VARIABLE shown ERROR_VARIABLE warnings)
    string(TOUPPER "${page}(1)" header)
    string(FIND "${shown}" "${header}" at)
    if(NOT result EQUAL 0 OR at EQUAL -1)
      message(FATAL_ERROR "man ${page} (${result}) from ${where}:\n${warnings}${shown}")
    endif()
  endforeach()
endfunction()
