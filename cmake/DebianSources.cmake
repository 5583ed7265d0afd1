# C libraries compiled from Debian's source packages, for the builds Debian
# ships no binary package for (mingw-w64 and emscripten). Each source package is
# fetched and unpacked once, with Debian's patches applied, by
# scripts/debian-source.sh into out/debian-sources/, which every build folder
# shares; nothing fetched is kept in the repository. See docs/debian-sources.md.
#
#   quenfrel_debian_source(PACKAGE VAR)  sets VAR to the unpacked sources
#   quenfrel_zlib_from_source(TARGET)    zlib, as a static library TARGET
#   quenfrel_spng_from_source(TARGET ZLIB_TARGET)   libspng over that zlib
#   quenfrel_gif_from_source(TARGET)     giflib
#
# The libraries are third-party code: built without the project's warnings.

set(QUENFREL_DEBIAN_SOURCES ${PROJECT_SOURCE_DIR}/out/debian-sources
    CACHE PATH "Where Debian's source packages are fetched and unpacked")

function(quenfrel_debian_source package out_var)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source.sh ${package} ${QUENFREL_DEBIAN_SOURCES}
    OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed OR NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "Debian's source package ${package} could not be fetched "
                        "(scripts/debian-source.sh ${package} ${QUENFREL_DEBIAN_SOURCES})")
  endif()
  set(${out_var} ${folder} PARENT_SCOPE)
endfunction()

function(quenfrel_zlib_from_source target)
  quenfrel_debian_source(zlib zlib)
  add_library(${target} STATIC
    ${zlib}/adler32.c ${zlib}/compress.c ${zlib}/crc32.c ${zlib}/deflate.c ${zlib}/infback.c
    ${zlib}/inffast.c ${zlib}/inflate.c ${zlib}/inftrees.c ${zlib}/trees.c ${zlib}/uncompr.c
    ${zlib}/zutil.c)
  target_include_directories(${target} SYSTEM PUBLIC ${zlib})
  target_compile_options(${target} PRIVATE -w)
endfunction()

function(quenfrel_spng_from_source target zlib_target)
  quenfrel_debian_source(libspng spng)
  add_library(${target} STATIC ${spng}/spng/spng.c)
  target_compile_definitions(${target} PUBLIC SPNG_STATIC)
  if(EMSCRIPTEN)
    target_compile_definitions(${target} PRIVATE SPNG_DISABLE_OPT)
  endif()
  target_include_directories(${target} SYSTEM PUBLIC ${spng}/spng)
  target_link_libraries(${target} PUBLIC ${zlib_target})
  target_compile_options(${target} PRIVATE -w)
endfunction()

function(quenfrel_gif_from_source target)
  quenfrel_debian_source(giflib gif)
  add_library(${target} STATIC
    ${gif}/dgif_lib.c ${gif}/egif_lib.c ${gif}/gifalloc.c ${gif}/gif_err.c ${gif}/gif_font.c
    ${gif}/gif_hash.c ${gif}/openbsd-reallocarray.c ${gif}/quantize.c)
  target_include_directories(${target} SYSTEM PUBLIC ${gif})
  target_compile_options(${target} PRIVATE -w)
endfunction()
