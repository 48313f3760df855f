# Shared build settings for every target of the project.
function(peltaro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(PELTARO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(PELTARO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                              -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# peltaro_program(target): link options of an installed program.
function(peltaro_program target)
  if(PELTARO_STATIC_RUNTIME)
    # With the C++ runtime linked in, the linker drops what of it the program
    # never calls: a quarter of the binary, less for the loader to map. The
    # compiler driver names libm for that runtime; --as-needed leaves it out
    # where nothing the program keeps calls into it.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections
                        -Wl,--as-needed)
  endif()
endfunction()

# peltaro_library(NAME folder DEPENDS libs...): one library per folder, built
# from the folder's *.cpp files; its *_test.cpp files join peltaro_tests.
function(peltaro_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPENDS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources "")
  set(tests "")
  foreach(file IN LISTS all_sources)
    if(file MATCHES "_test\\.cpp$")
      list(APPEND tests ${file})
    elseif(NOT file MATCHES "_fuzz\\.cpp$")
      list(APPEND sources ${file})
    endif()
  endforeach()
  set(target peltaro_${ARG_NAME})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  peltaro_warnings(${target})
  if(ARG_NAME IN_LIST PELTARO_TEST_FOLDERS)
    set_property(GLOBAL APPEND PROPERTY PELTARO_TEST_SOURCES ${tests})
    set_property(GLOBAL APPEND PROPERTY PELTARO_TEST_LIBRARIES ${target})
  endif()
endfunction()
