# Installs the build tree into a fresh prefix, then checks that the two
# programs and the manual page are where users look for them and that the
# installed programs run. Arguments: BUILD_DIR, SOURCE_DIR, PREFIX.

function(fail what)
  message(FATAL_ERROR "${what}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install failed (${result}):\n${output}")
endif()

foreach(file IN ITEMS bin/peltaro bin/peltaro-sample share/man/man1/peltaro.1)
  if(NOT EXISTS "${PREFIX}/${file}")
    fail("not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SOURCE_DIR}/doc/peltaro.1"
                        "${PREFIX}/share/man/man1/peltaro.1" RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  fail("the installed manual page differs from doc/peltaro.1")
endif()

set(try "${PREFIX}/try")
execute_process(COMMAND "${PREFIX}/bin/peltaro-sample" make "${try}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS "${try}/USERS.DAT")
  fail("installed peltaro-sample make failed (${result}):\n${output}")
endif()
execute_process(COMMAND "${PREFIX}/bin/peltaro-sample" show "${try}/USERS.DAT" 3
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "real name +\"Guest\"")
  fail("installed peltaro-sample show failed (${result}):\n${output}")
endif()

# Without PELTARO.CFG the update run ends on its settings-file screen; setsid
# keeps it off the terminal of whoever runs the tests.
execute_process(COMMAND setsid -w "${PREFIX}/bin/peltaro" WORKING_DIRECTORY "${try}"
                INPUT_FILE /dev/null RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result EQUAL 0
   OR NOT output MATCHES "Config file \\(PELTARO.CFG\\) must be in current directory!")
  fail("installed peltaro did not run as expected (${result}):\n${output}")
endif()
