# Builds the Debian package of BUILD_DIR and has lintian check it: any error
# or warning fails (the package's own overrides, each with its reason, count).

find_program(LINTIAN lintian)
find_program(DPKG dpkg)
if(NOT LINTIAN OR NOT DPKG)
  message("SKIP: lintian is not installed (apt-get install lintian)")
  cmake_language(EXIT 77)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/make_deb.cmake")
make_deb("${BUILD_DIR}/package-lint" deb)

execute_process(COMMAND "${LINTIAN}" --fail-on error,warning "${deb}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian (${result}) on ${deb}:\n${output}${errors}")
endif()
message("lintian accepts ${deb}:\n${output}")
