/*
 * Packs runs into one flat byte buffer, each header word followed by its indices, and hands it to
 * a RunList once every run has been checked.
 */
#include "model/RunList.h"

#include <numeric>

namespace quenfrel {

RunList MakeRunList(std::span<const std::uint32_t> headers, std::span<const std::uint32_t> lengths,
                    std::span<const std::uint8_t> indices) {
    if (headers.size() != lengths.size())
        throw std::logic_error("a run list needs one length per header");
    const std::size_t pixels = std::accumulate(lengths.begin(), lengths.end(), std::size_t{0});
    if (!indices.empty() && indices.size() != pixels)
        throw std::logic_error("a run list's indices do not match its lengths");
    // Runs of 3 and 5 pixels take 8 + 8 + 4 = 20 bytes. The zero fill supplies the indices when
    // none are given.
    std::vector<std::uint8_t> bytes(4 * headers.size() + pixels + 4);
    std::uint8_t* at = bytes.data();
    const auto put = [&](std::uint32_t word) {
        for (int k = 0; k < 4; ++k) *at++ = static_cast<std::uint8_t>(word >> (8 * k));
    };
    std::size_t used = 0;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // A walk steps by the header's length and stops at kRunListEnd, so either case would
        // misplace or cut off the runs behind it.
        if ((headers[i] & 0xFFFu) != lengths[i] || headers[i] == kRunListEnd)
            throw std::logic_error("a run's length is not its header's");
        put(headers[i]);
        if (!indices.empty()) std::memcpy(at, indices.data() + used, lengths[i]);
        at += lengths[i];
        used += lengths[i];
    }
    put(kRunListEnd);
    RunList list;
    list.Assign(bytes);
    return list;
}

}  // namespace quenfrel
