// A file's bytes, read whole: a patch to open, a picture to decode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// False when the file can't be opened or read.
inline bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
