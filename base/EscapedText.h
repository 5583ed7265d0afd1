// Bytes taken from a file, made safe to show in a message: printable ASCII as
// it is, every other byte (control characters, escape sequences, a newline, a
// byte of a broken UTF-8 sequence) as \xNN, so a file can neither move the
// terminal's cursor nor split a message in two. Valid UTF-8 beyond ASCII stays.
#pragma once

#include <string>
#include <string_view>

namespace quenfrel::base {

std::string EscapedText(std::string_view bytes);

}  // namespace quenfrel::base
