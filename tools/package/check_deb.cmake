# Builds the Debian package of BUILD_DIR with cpack into a directory of its
# own and checks its file list, its manual pages and its control fields.

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG dpkg)
if(NOT DPKG_DEB OR NOT DPKG)
  message("SKIP: dpkg-deb is not installed (apt-get install dpkg-dev)")
  cmake_language(EXIT 77)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/make_deb.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../man_finds_pages.cmake")
make_deb("${BUILD_DIR}/package-check" deb)
set(arch "${DEB_ARCHITECTURE}")

# The file list: the two programs, executable, their manual pages compressed,
# the copyright file, the changelog and the lintian overrides.
execute_process(COMMAND "${DPKG_DEB}" -c "${deb}" OUTPUT_VARIABLE files RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed on ${deb}")
endif()
foreach(entry "-rwxr-xr-x [^\n]* ./usr/bin/peltaro\n" "-rwxr-xr-x [^\n]* ./usr/bin/peltaro-sample\n"
              "-rw-r--r-- [^\n]* ./usr/share/man/man1/peltaro.1.gz\n"
              "-rw-r--r-- [^\n]* ./usr/share/man/man1/peltaro-sample.1.gz\n"
              "-rw-r--r-- [^\n]* ./usr/share/doc/peltaro/copyright\n"
              "-rw-r--r-- [^\n]* ./usr/share/doc/peltaro/changelog.gz\n"
              "-rw-r--r-- [^\n]* ./usr/share/lintian/overrides/peltaro\n")
  if(NOT files MATCHES "${entry}")
    message(FATAL_ERROR "the package lacks ${entry}:\n${files}")
  endif()
endforeach()

# man finds both pages in the package's tree, as it does once the package is
# installed under /usr.
set(tree "${BUILD_DIR}/package-check/tree")
execute_process(COMMAND "${DPKG_DEB}" -x "${deb}" "${tree}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed on ${deb}")
endif()
expect_man_finds("${tree}/usr/share/man" "the package" peltaro peltaro-sample)

# The control fields.
execute_process(COMMAND "${DPKG_DEB}" -I "${deb}" OUTPUT_VARIABLE control RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -I failed on ${deb}")
endif()
foreach(field "\n Package: peltaro\n" "\n Version: ${VERSION}\n" "\n Architecture: ${arch}\n"
              "\n Maintainer: [^\n]+\n" "\n Section: admin\n" "\n Depends: [^\n]*libc6"
              "\n Description: put the guest account")
  if(NOT control MATCHES "${field}")
    message(FATAL_ERROR "the control fields lack '${field}':\n${control}")
  endif()
endforeach()
message("${deb}:\n${files}\n${control}")
