# quenfrel_version_info(TARGET DESCRIPTION): gives a Windows executable a version
# resource with the project's version, its description and its file name.
function(quenfrel_version_info target description)
  get_target_property(version_internal_name ${target} OUTPUT_NAME)
  if(NOT version_internal_name)
    set(version_internal_name ${target})
  endif()
  set(version_file_name "${version_internal_name}.exe")
  set(version_description "${description}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
  configure_file(${PROJECT_SOURCE_DIR}/res/Version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
