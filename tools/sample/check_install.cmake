# Installs the build tree into a fresh prefix, then checks that the two
# programs, their manual pages and the copyright file are where users look for
# them, that man finds both pages and that the installed programs run. Arguments: BUILD_DIR, SOURCE_DIR, PREFIX.

include("${CMAKE_CURRENT_LIST_DIR}/../man_finds_pages.cmake")

function(fail what)
  message(FATAL_ERROR "${what}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install failed (${result}):\n${output}")
endif()

foreach(file IN ITEMS bin/peltaro bin/peltaro-sample share/man/man1/peltaro.1.gz
                      share/man/man1/peltaro-sample.1.gz share/doc/peltaro/copyright)
  if(NOT EXISTS "${PREFIX}/${file}")
    fail("not installed: ${file}")
  endif()
endforeach()
foreach(page peltaro peltaro-sample)
  execute_process(COMMAND gzip -dc "${PREFIX}/share/man/man1/${page}.1.gz"
                  OUTPUT_VARIABLE installed RESULT_VARIABLE result)
  file(READ "${SOURCE_DIR}/doc/${page}.1" source)
  if(NOT result EQUAL 0 OR NOT installed STREQUAL source)
    fail("the installed manual page ${page}.1.gz is not doc/${page}.1 (gzip ${result})")
  endif()
endforeach()
# As `man peltaro-sample` finds them once the prefix's bin is on the PATH.
expect_man_finds("${PREFIX}/share/man" "the prefix" peltaro peltaro-sample)
if(EXISTS "${PREFIX}/share/lintian")
  fail("the lintian overrides are the package's alone, yet cmake --install put them in")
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

# The README's way back: the manifest lists every file installed, and the
# line it gives removes them all and nothing else.
file(WRITE "${PREFIX}/keep" "not installed\n")
get_filename_component(build_name "${BUILD_DIR}" NAME)
get_filename_component(clone "${BUILD_DIR}" DIRECTORY)
execute_process(COMMAND sh -c "xargs -d '\\n' rm -f -- < ${build_name}/install_manifest.txt"
                WORKING_DIRECTORY "${clone}" RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("the uninstall line failed (${result}):\n${output}")
endif()
file(GLOB_RECURSE left RELATIVE "${PREFIX}" "${PREFIX}/bin/*" "${PREFIX}/share/*")
if(left)
  fail("the uninstall line left installed files behind: ${left}")
endif()
if(NOT EXISTS "${PREFIX}/keep")
  fail("the uninstall line removed a file that was not installed")
endif()
