# `cmake --install build [--prefix DIR] [--strip]`: the layout a distribution package takes.
#   bin/                                   plym-ripper, plym-cli
#   lib/plym-audio-cd-ripper/              the modules (Drelo.so, the encoders), Plugins/
#   share/plym-audio-cd-ripper/lang/       the language files
#   share/man/man1/                        plym-cli.1, plym-ripper.1
#   share/bash-completion/completions/, share/zsh/site-functions/, share/fish/vendor_completions.d/
#   share/applications/, share/metainfo/, share/icons/hicolor/
#   share/doc/plym-audio-cd-ripper/        README.md, LICENSE, manual.html
# The program finds its modules and resources through <exe>/../lib/plym-audio-cd-ripper and
# <exe>/../share/plym-audio-cd-ripper. The modules install with their targets (cmake/PlymTargets.cmake:
# plym_module), so --strip strips them too; the tests' doubles are never installed.
set(PLYM_INSTALL_SHARE ${CMAKE_INSTALL_DATADIR}/plym-audio-cd-ripper)
set(PLYM_INSTALL_DOC ${CMAKE_INSTALL_DATADIR}/doc/plym-audio-cd-ripper)
set(PLYM_APP_ID net.plymaudio.ripper)

foreach(program plym-ripper plym-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${plym_lang_files} DESTINATION ${PLYM_INSTALL_SHARE}/lang)

install(FILES ${CMAKE_SOURCE_DIR}/man/plym-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET plym-cli_completions)
  install(FILES ${PLYM_COMPLETIONS_DIR}/plym-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${PLYM_COMPLETIONS_DIR}/_plym-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  install(FILES ${PLYM_COMPLETIONS_DIR}/plym-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()

if(TARGET plym-ripper)
  install(FILES ${CMAKE_SOURCE_DIR}/man/plym-ripper.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/${PLYM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/${PLYM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/icons/plym-ripper.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/dist/icons/plym-ripper-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME plym-ripper.png)
  endforeach()
endif()

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${PLYM_INSTALL_DOC})
if(TARGET plym_manual)
  install(FILES ${PLYM_BIN_DIR}/manual.html DESTINATION ${PLYM_INSTALL_DOC})
endif()
