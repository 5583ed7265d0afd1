#include "cli/commands/GifFile.h"

#include <cstdint>
#include <vector>

#include "cli/system/OutputFileSink.h"

namespace quenfrel::cli {

std::string WriteGifFile(const std::string& path, const picture::GifPicture& picture) {
    std::vector<std::uint8_t> bytes;
    if (std::string why = picture::EncodeGif(picture, bytes); !why.empty())
        return path + ": " + why;
    try {
        OutputFileSink sink(path);
        sink.Write(bytes.data(), bytes.size());
        sink.Commit();
    } catch (const WriteError& error) {
        return error.what();
    }
    return {};
}

}  // namespace quenfrel::cli
