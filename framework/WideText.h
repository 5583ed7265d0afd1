// Texts between the program's ANSI code page, in which its windows speak, UTF-8,
// in which project files are written, and the system's wide characters, in
// which file names are exact.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "framework/CString.h"

namespace wide_text {

inline std::wstring ToWide(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

// Characters the code page lacks become the system's default character.
inline std::string FromWide(UINT codePage, std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace wide_text

inline std::wstring WideFromAnsi(std::string_view text) {
    return wide_text::ToWide(CP_ACP, text);
}
inline CString AnsiFromWide(std::wstring_view text) {
    return CString(wide_text::FromWide(CP_ACP, text));
}
inline std::wstring WideFromUtf8(std::string_view text) {
    return wide_text::ToWide(CP_UTF8, text);
}
inline std::string Utf8FromWide(std::wstring_view text) {
    return wide_text::FromWide(CP_UTF8, text);
}
