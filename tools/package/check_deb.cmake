# Builds the Debian package of BUILD_DIR with cpack into a directory of its
# own and checks its file list and control fields.

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG dpkg)
if(NOT DPKG_DEB OR NOT DPKG)
  message("SKIP: dpkg-deb is not installed (apt-get install dpkg-dev)")
  cmake_language(EXIT 77)
endif()

set(out "${BUILD_DIR}/package-check")
file(REMOVE_RECURSE "${out}")
execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${out}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()

execute_process(COMMAND "${DPKG}" --print-architecture OUTPUT_VARIABLE arch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(deb "${out}/peltaro_${VERSION}_${arch}.deb")
if(NOT EXISTS "${deb}")
  file(GLOB made "${out}/*.deb")
  message(FATAL_ERROR "no ${deb}; cpack made: ${made}")
endif()

# The file list: the two programs, executable, and the manual page.
execute_process(COMMAND "${DPKG_DEB}" -c "${deb}" OUTPUT_VARIABLE files RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed on ${deb}")
endif()
foreach(entry "-rwxr-xr-x [^\n]* ./usr/bin/peltaro\n" "-rwxr-xr-x [^\n]* ./usr/bin/peltaro-sample\n"
              "-rw-r--r-- [^\n]* ./usr/share/man/man1/peltaro.1\n")
  if(NOT files MATCHES "${entry}")
    message(FATAL_ERROR "the package lacks ${entry}:\n${files}")
  endif()
endforeach()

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
