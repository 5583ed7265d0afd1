# The editor page, quenfrel-editor.html: the core compiled to WebAssembly by
# Debian's emscripten, in a build of its own (the emscripten toolchain cannot
# share this one's compilers), made before the targets that ship the page.
# Every build of a checkout shares one page build, so it is compiled once.
include(ExternalProject)

find_program(QUENFREL_EMCMAKE emcmake)
if(NOT QUENFREL_EMCMAKE)
  message(FATAL_ERROR "the editor page needs emscripten: install the Debian package emscripten "
                      "(./test and ./run do), or configure with -DQUENFREL_EDITOR=OFF")
endif()
find_program(QUENFREL_NPM npm)
if(NOT QUENFREL_NPM)
  message(FATAL_ERROR "the editor page needs npm for its zip library: install the Debian package "
                      "npm (./test and ./run do), or configure with -DQUENFREL_EDITOR=OFF")
endif()

set(QUENFREL_EDITOR_BUILD_DIR "${PROJECT_SOURCE_DIR}/out/editor" CACHE PATH
    "Where the editor page is built")
set(QUENFREL_EDITOR_PAGE "${QUENFREL_EDITOR_BUILD_DIR}/web/quenfrel-editor.html")
# emscripten's optimiser is a Debian node module, found through NODE_PATH when
# the node on the PATH is another one.
set(emscripten_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# Under make, the page's build is a make of the same jobs, not one on its own.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(editor_build $(MAKE) -C <BINARY_DIR>)
else()
  set(editor_build ${CMAKE_COMMAND} --build <BINARY_DIR>)
endif()

ExternalProject_Add(quenfrel_editor
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${QUENFREL_EDITOR_BUILD_DIR}
  CONFIGURE_COMMAND ${emscripten_env} ${QUENFREL_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR>
                    -B <BINARY_DIR> -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release
                    -DQUENFREL_NPM=${QUENFREL_NPM}
  BUILD_COMMAND ${emscripten_env} ${editor_build}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${QUENFREL_EDITOR_PAGE})
