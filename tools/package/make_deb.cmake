# make_deb(OUT DEB): builds the Debian package of BUILD_DIR with cpack into
# the directory OUT, made afresh, and sets DEB to the package's path. Fails
# the calling check where cpack fails or names the package otherwise.

function(make_deb out deb)
  file(REMOVE_RECURSE "${out}")
  execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${out}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed (${result}):\n${output}")
  endif()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(path "${out}/peltaro_${VERSION}_${arch}.deb")
  if(NOT EXISTS "${path}")
    file(GLOB made "${out}/*.deb")
    message(FATAL_ERROR "no ${path}; cpack made: ${made}")
  endif()
  set(${deb} "${path}" PARENT_SCOPE)
  set(DEB_ARCHITECTURE "${arch}" PARENT_SCOPE)
endfunction()
