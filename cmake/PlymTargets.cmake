# Warnings for our own code.
function(plym_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(PLYM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A layer library: plym_layer(NAME SOURCES... DEPENDS other layers / libraries)
function(plym_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  plym_warnings(${name})
endfunction()

# A stand-in module: a shared library with a C interface, named exactly NAME.so (no "lib" prefix).
function(plym_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" C_VISIBILITY_PRESET hidden
                        CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/modules/include)
  target_link_libraries(${name} PRIVATE ${M_DEPENDS})
  plym_warnings(${name})
endfunction()

# A GoogleTest executable registered with CTest: plym_test(NAME SOURCES... DEPENDS ...)
function(plym_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPENDS} plym_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  plym_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PLYM_BIN_DIR=${PLYM_BIN_DIR};PLYM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
