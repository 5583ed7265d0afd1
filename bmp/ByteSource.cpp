/*
 * Reads from memory or from an open file in pieces, each call going on where the last one stopped.
 */
#include "bmp/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quenfrel::bmp {

std::size_t MemorySource::Read(std::uint8_t* buffer, std::size_t count) {
    const std::size_t taken = std::min(count, bytes_.size() - position_);
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (taken > 0) std::memcpy(buffer, bytes_.data() + position_, taken);
    position_ += taken;
    return taken;
}

std::size_t FileSource::Read(std::uint8_t* buffer, std::size_t count) {
    // Cleared so that an older failure's code isn't reported as this one's.
    errno = 0;
    const std::size_t done = std::fread(buffer, 1, count, file_);
    if (done < count && std::ferror(file_))
        error_ = std::string("the file cannot be read: ") +
                 (errno != 0 ? std::strerror(errno) : "read error");
    return done;
}

}  // namespace quenfrel::bmp
