# Header-only libraries from Debian's packages (installed by ./test through
# scripts/packages.sh). Each becomes an interface target whose include folder
# holds only a link to the library's own header folder, so that a cross build
# never searches the host's /usr/include as a whole.
function(quenfrel_header_library target folder package)
  if(NOT EXISTS ${folder})
    message(FATAL_ERROR "${folder} is missing: install the Debian package ${package} (./test does)")
  endif()
  get_filename_component(name ${folder} NAME)
  set(root ${CMAKE_BINARY_DIR}/header-libraries/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()

if(NOT TARGET quenfrel_json)
  quenfrel_header_library(quenfrel_json /usr/include/nlohmann nlohmann-json3-dev)  # <nlohmann/json.hpp>
endif()
