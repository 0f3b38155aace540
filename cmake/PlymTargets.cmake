# Warnings for our own code.
function(plym_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(PLYM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A layer library: plym_layer(NAME SOURCES... DEPENDS layers/libraries... INCLUDES extra public dirs...)
function(plym_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS;INCLUDES" ${ARGN})
  if(NOT L_SOURCES)
    # A layer with no sources yet is an interface library, so the layers above still link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${L_INCLUDES})
    target_link_libraries(${name} INTERFACE ${L_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${L_INCLUDES})
  target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  plym_warnings(${name})
endfunction()

include(GNUInstallDirs)
# Modules install here (plain lib/, not Debian's lib/<triplet>: the program looks in <exe>/../lib).
set(PLYM_INSTALL_LIB lib/plym-audio-cd-ripper)

# A stand-in module: a shared library with a C interface, named exactly NAME.so (no "lib" prefix).
# plym_module(NAME [TEST] [SUBDIR DIR] SOURCES... DEPENDS...): SUBDIR puts it in a sub-folder of
# the modules (Plugins); TEST marks a double of the tests, built beside the others, never installed.
function(plym_module name)
  cmake_parse_arguments(M "TEST" "SUBDIR" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" C_VISIBILITY_PRESET hidden
                        CXX_VISIBILITY_PRESET hidden)
  set(dest ${PLYM_INSTALL_LIB})
  if(M_SUBDIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PLYM_BIN_DIR}/${M_SUBDIR})
    set(dest ${PLYM_INSTALL_LIB}/${M_SUBDIR})
  endif()
  if(NOT M_TEST)
    install(TARGETS ${name} LIBRARY DESTINATION ${dest})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/modules/include)
  target_link_libraries(${name} PRIVATE ${M_DEPENDS})
  plym_warnings(${name})
endfunction()

# A GoogleTest executable registered with CTest: plym_test(NAME SOURCES... DEPENDS ...)
function(plym_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPENDS} plym_testsupport plym_testenv GTest::gtest GTest::gmock
                        GTest::gtest_main)
  plym_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PLYM_BIN_DIR=${PLYM_BIN_DIR};PLYM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
