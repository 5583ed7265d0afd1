# The Windows download as a user gets it: packs the ZIP, unpacks it into an
# empty folder, checks what it holds and that both programs are stripped and
# import only the system's DLLs, then builds the packed sample with the packed
# quenfrel-cli.exe under Wine and compares the patch with the native tool's.
#   cmake -DCPACK=... -DBUILD_DIR=... -DWORK=... -DZIP_NAME=... -DOBJDUMP=...
#         -DWINE=... -DNATIVE_QUENFREL=... -DSAMPLE_DIR=... -P CheckDownload.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${result}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS ${NATIVE_QUENFREL})
  message(FATAL_ERROR "no native ${NATIVE_QUENFREL} to compare with: build it first "
                      "(cmake --preset asan && cmake --build --preset asan, as ./test does), "
                      "or name another with -DQUENFREL_NATIVE_QUENFREL=...")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/unpacked)
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK})
set(zip ${WORK}/${ZIP_NAME}.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack made no ${zip}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK}/unpacked
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${zip} does not unpack")
endif()
set(root ${WORK}/unpacked/${ZIP_NAME})

file(GLOB samples RELATIVE ${SAMPLE_DIR} ${SAMPLE_DIR}/*)
set(expected Quenfrel.exe quenfrel-cli.exe README.txt LICENSE.txt THIRD-PARTY-LICENSES.txt
    quenfrel-editor.html)
foreach(sample IN LISTS samples)
  list(APPEND expected sample/${sample})
endforeach()
foreach(name IN LISTS expected)
  if(NOT EXISTS ${root}/${name})
    message(FATAL_ERROR "the download lacks ${name}")
  endif()
endforeach()
# The first line, "MIT License" and CR LF, read as bytes (text reading drops the CR).
file(READ ${root}/LICENSE.txt license LIMIT 13 HEX)
if(NOT license STREQUAL "4d4954204c6963656e73650d0a")
  message(FATAL_ERROR "LICENSE.txt is not the MIT license with Windows line ends")
endif()

# DLLs that every Windows has; anything else (a compiler's runtime, a library's
# DLL) would be missing on the user's machine.
set(system_dlls advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll
    ole32.dll shell32.dll user32.dll version.dll)
foreach(program Quenfrel.exe quenfrel-cli.exe)
  run(${OBJDUMP} -p ${root}/${program})
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${out}")
  if(NOT imports)
    message(FATAL_ERROR "${program}: no imports found in objdump's output")
  endif()
  foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${program} imports ${dll}, which is no system DLL")
    endif()
  endforeach()
  run(${OBJDUMP} -t ${root}/${program})
  if(NOT out MATCHES "no symbols")
    message(FATAL_ERROR "${program} is not stripped: it has a symbol table")
  endif()
endforeach()

run(${WINE} quenfrel-cli.exe build --manifest sample\\sample.json -o sample.uop
    WORKING_DIRECTORY ${root})
run(${NATIVE_QUENFREL} build -q --manifest ${SAMPLE_DIR}/sample.json -o ${WORK}/native.uop)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${root}/sample.uop ${WORK}/native.uop
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "the packed quenfrel-cli.exe's sample patch differs from the native tool's")
endif()
message(STATUS "${ZIP_NAME}.zip: ${expected}; the sample's patch equals the native build's")
