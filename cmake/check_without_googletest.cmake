# Configures the sources as a fresh clone would be on a machine without
# GoogleTest (hidden from find_package), builds the run command's one target
# and checks that the program alone is built and runs, and that the test
# command fails saying what is missing. Arguments: SOURCE_DIR, BUILD_DIR,
# CXX_COMPILER.

function(fail what)
  message(FATAL_ERROR "${what}")
endfunction()

set(build "${BUILD_DIR}/without-googletest")
file(REMOVE_RECURSE "${build}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}"
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                        "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("configuring without GoogleTest failed (${result}):\n${output}")
endif()
if(NOT output MATCHES "GoogleTest was not found")
  fail("configuring without GoogleTest did not say so:\n${output}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" -j4 --target peltaro
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("building peltaro without GoogleTest failed (${result}):\n${output}")
endif()
execute_process(COMMAND "${build}/peltaro" --version RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^peltaro ")
  fail("the program built without GoogleTest does not run (${result}):\n${output}")
endif()
# Only what the program needs: no other program, no test library.
foreach(other peltaro-sample peltaro-screen-svg peltaro_tests peltaro_bench)
  if(EXISTS "${build}/${other}")
    fail("the run command's build made ${other} too")
  endif()
endforeach()
file(GLOB_RECURSE archives "${build}/*.a")
foreach(archive IN LISTS archives)
  if(archive MATCHES "peltaro_(testing|sample|screen_svg|harness)")
    fail("the run command's build made ${archive} too")
  endif()
endforeach()

execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" --output-on-failure
                        -R NeedGoogleTest
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "GoogleTest was not found.*Install it")
  fail("the test command without GoogleTest did not fail saying what is missing (${result}):\n"
       "${output}")
endif()
file(REMOVE_RECURSE "${build}")
