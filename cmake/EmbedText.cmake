# Turns a text file of the repository into a C++ source that holds its bytes, so
# that the file stays an ordinary file to edit and the program still stands alone.
# Run as: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=kName -DNAMESPACE=a::b -P EmbedText.cmake
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chars "${bytes}")
# Forty characters a line keeps the generated file readable in a diff tool.
string(REGEX REPLACE "(('[^']+',){40})" "\\1\n    " chars "${chars}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new" "// Made by cmake/EmbedText.cmake from ${source}; edit that file instead.
#include <cstddef>
#include <string_view>

namespace ${NAMESPACE} {

extern const std::string_view ${NAME};
namespace {
const char kBytes[] = {
    ${chars}'\\0'};
}  // namespace
const std::string_view ${NAME}(kBytes, ${size});

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
