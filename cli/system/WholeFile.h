// Writes a file whole from bytes made in memory, so that a failed write is told
// with its cause; a file that could not be written whole is removed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quenfrel::cli {

// Returns an empty text on success, else why ("cannot be created: ...").
// `path` is UTF-8.
std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quenfrel::cli
