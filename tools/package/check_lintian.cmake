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

# lintian leaves cache files (mldbm-*) in its temporary directory: one of
# its own, removed after it.
set(temporary "${BUILD_DIR}/package-lint/tmp")
file(REMOVE_RECURSE "${temporary}")
file(MAKE_DIRECTORY "${temporary}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${temporary}"
                        "${LINTIAN}" --fail-on error,warning "${deb}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${temporary}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian (${result}) on ${deb}:\n${output}${errors}")
endif()
message("lintian accepts ${deb}:\n${output}")
