# What `cmake --install` puts where. On Linux: the command-line tool and its
# manual page. For Windows: the download, `cmake --build --preset windows
# --target package`, a ZIP of both programs, the guide, the licenses and the
# sample frames with their manifest.
include(GNUInstallDirs)
set(QUENFREL_DOCS ${PROJECT_SOURCE_DIR}/docs)

if(NOT WIN32)
  install(TARGETS quenfrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(QUENFREL_EDITOR)
    install(FILES ${QUENFREL_EDITOR_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/quenfrel)
  endif()
  configure_file(${QUENFREL_DOCS}/quenfrel.1 ${CMAKE_BINARY_DIR}/docs/quenfrel.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/docs/quenfrel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  return()
endif()

include(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.cmake)
quenfrel_version_info(Quenfrel "Quenfrel: animation patches from .bmp frames")
quenfrel_version_info(quenfrel "Quenfrel command line")

install(TARGETS Quenfrel quenfrel RUNTIME DESTINATION .)
if(QUENFREL_EDITOR)
  install(FILES ${QUENFREL_EDITOR_PAGE} DESTINATION .)
endif()
# Text files with Windows line ends, under the names a Windows user looks for.
set(package_texts
    "${QUENFREL_DOCS}/user-guide.txt=README.txt"
    "${PROJECT_SOURCE_DIR}/LICENSE=LICENSE.txt"
    "${QUENFREL_DOCS}/third-party-licenses.txt=THIRD-PARTY-LICENSES.txt")
foreach(entry IN LISTS package_texts)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 name)
  configure_file(${source} ${CMAKE_BINARY_DIR}/package/${name} @ONLY NEWLINE_STYLE WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/package/${name} DESTINATION .)
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/sample/ DESTINATION sample)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quenfrel)
set(QUENFREL_DOWNLOAD_NAME "quenfrel-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_FILE_NAME ${QUENFREL_DOWNLOAD_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
include(CPack)
