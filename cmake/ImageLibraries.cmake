# zlib, libspng (reading PNG frames) and giflib (writing GIF files) as the
# targets quenfrel_zlib, quenfrel_spng and quenfrel_gif. Natively they are
# Debian's packages (zlib1g-dev, libspng-dev, libgif-dev); Debian has only zlib
# for mingw-w64 (libz-mingw-w64-dev), so the Windows build compiles libspng and
# giflib from Debian's source packages (cmake/DebianSources.cmake), as do the
# fuzz targets, so that the fuzzer sees inside the PNG reader.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/DebianSources.cmake)

if(EMSCRIPTEN)
  quenfrel_zlib_from_source(quenfrel_zlib)
else()
  if(WIN32)
    set(ZLIB_USE_STATIC_LIBS ON)
  endif()
  find_package(ZLIB REQUIRED)
  add_library(quenfrel_zlib INTERFACE)
  target_link_libraries(quenfrel_zlib INTERFACE ZLIB::ZLIB)
endif()

if(WIN32 OR EMSCRIPTEN OR QUENFREL_FUZZ)
  quenfrel_spng_from_source(quenfrel_spng quenfrel_zlib)
  quenfrel_gif_from_source(quenfrel_gif)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
  add_library(quenfrel_spng INTERFACE)
  target_link_libraries(quenfrel_spng INTERFACE PkgConfig::SPNG quenfrel_zlib)
  find_package(GIF 5 REQUIRED)
  add_library(quenfrel_gif INTERFACE)
  target_link_libraries(quenfrel_gif INTERFACE GIF::GIF)
endif()
