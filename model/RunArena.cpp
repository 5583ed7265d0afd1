/*
 * Builds a linked run list inside one heap block, laid out as a bump allocator, the array of nodes
 * with the terminator last, and then the index bytes. The sizes are summed before the block is
 * allocated, and each run's buffer then takes its share of the tail in order. The nodes are linked
 * once all of them exist, and the returned list holds the block through its first node.
 */
#include "model/RunArena.h"

#include <cstddef>
#include <memory_resource>
#include <new>
#include <numeric>
#include <stdexcept>

namespace quenfrel {

namespace {

// Hands out the block's bytes in order and takes nothing back: the block goes
// whole. It holds nothing of its own, so the block is freed without destroying it.
class BlockBytes final : public std::pmr::memory_resource {
public:
    BlockBytes(std::byte* first, std::byte* end) : next_(first), end_(end) {}

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        // The negated address masked with alignment - 1 is the padding to the next multiple: at
        // address 13 with alignment 8 it is 3, so the bytes start at 16.
        const auto at = reinterpret_cast<std::uintptr_t>(next_);
        // Alignments are powers of two.
        std::byte* start = next_ + ((0 - at) & (alignment - 1));
        if (bytes > static_cast<std::size_t>(end_ - start)) throw std::bad_alloc();
        next_ = start + bytes;
        return start;
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::byte* next_;
    std::byte* end_;
};

// The next multiple of `to` at or above n: 20 with 8 gives 27 / 8 * 8 = 24.
constexpr std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

}  // namespace

RunList MakeRunList(std::span<const std::uint32_t> headers, std::span<const std::uint32_t> lengths,
                    std::span<const std::uint8_t> indices) {
    if (headers.size() != lengths.size())
        throw std::logic_error("a run list needs one length per header");
    const std::size_t bytes = std::accumulate(lengths.begin(), lengths.end(), std::size_t{0});
    if (!indices.empty() && indices.size() != bytes)
        throw std::logic_error("a run list's indices do not match its lengths");
    const std::size_t nodes = headers.size() + 1;

    const std::size_t nodesAt = RoundUp(sizeof(BlockBytes), alignof(RunNode));
    const std::size_t bytesAt = nodesAt + nodes * sizeof(RunNode);
    void* const block = ::operator new(bytesAt + bytes);
    auto* const base = static_cast<std::byte*>(block);
    auto* const memory = new (base) BlockBytes(base + bytesAt, base + bytesAt + bytes);
    auto* const node = reinterpret_cast<RunNode*>(base + nodesAt);

    // Nothing below throws: the block holds exactly what the buffers take.
    std::size_t used = 0;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        RunNode* run = new (node + i) RunNode(memory);
        run->header = headers[i];
        // Each buffer is sized in one call, since bytes given up by a growing one would not return
        // to the block.
        if (indices.empty()) {
            run->pixels.resize(lengths[i]);
        } else {
            run->pixels.assign(indices.begin() + static_cast<std::ptrdiff_t>(used),
                               indices.begin() + static_cast<std::ptrdiff_t>(used + lengths[i]));
        }
        used += lengths[i];
    }
    new (node + headers.size()) RunNode(memory);  // the terminator
    // The links take the in-arena release; only the handle returned below is given the block.
    for (std::size_t i = nodes - 1; i > 0; --i)
        node[i - 1].next = RunList(node + i, RunNodeRelease::InArena());
    return RunList(node, RunNodeRelease::OwningArena(block));
}

}  // namespace quenfrel
