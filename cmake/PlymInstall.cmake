# `cmake --install build [--prefix DIR]`: the programs in bin/, the modules (the CD reading library,
# the stand-in encoders, Plugins/) in lib/plym-audio-cd-ripper/, the language files in
# share/plym-audio-cd-ripper/lang/, and the desktop entry with its icon. The program finds its
# modules and resources there through <exe>/../lib/plym-audio-cd-ripper and
# <exe>/../share/plym-audio-cd-ripper.
include(GNUInstallDirs)
# Plain lib/ (not Debian's lib/<triplet>): the program's search looks in <exe>/../lib.
set(PLYM_INSTALL_LIB lib/plym-audio-cd-ripper)
set(PLYM_INSTALL_SHARE ${CMAKE_INSTALL_DATADIR}/plym-audio-cd-ripper)

foreach(program plym-ripper plym-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Every module the build wrote beside the programs, in its sub-folder, without the tests' doubles.
install(DIRECTORY ${PLYM_BIN_DIR}/ DESTINATION ${PLYM_INSTALL_LIB} USE_SOURCE_PERMISSIONS
  FILES_MATCHING PATTERN "*.so"
  PATTERN "DreloScript.so" EXCLUDE
  PATTERN "test_*" EXCLUDE
  PATTERN "*Probe*" EXCLUDE
  PATTERN "*probe*" EXCLUDE
  PATTERN "lang" EXCLUDE
  PATTERN "CMakeFiles" EXCLUDE)

if(EXISTS ${CMAKE_SOURCE_DIR}/lang)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/lang/ DESTINATION ${PLYM_INSTALL_SHARE}/lang FILES_MATCHING PATTERN "*.mivu.lang")
endif()

if(TARGET plym-ripper)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/plym-ripper.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/src/app/gui/resources/plym-ripper.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
endif()
