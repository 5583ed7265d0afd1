// The three records that hold a project: an animation (AnimInfo), one of its
// frames (FrameInfo) and one horizontal run of a frame's encoded pixels (RunNode).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

namespace quenfrel {

// The header word that ends every run list. Read as a run it would mean x offset
// 511, y offset -9, length 4095; the encoder never produces that run.
inline constexpr std::uint32_t kRunListEnd = 0x7FFF7FFF;

inline constexpr std::size_t kPaletteSize = 256;

// 256 RGB555 slots; a slot holding 0 is free.
using Palette = std::array<std::uint16_t, kPaletteSize>;

// The platform's handle of a frame's picture: an HBITMAP in the window, the
// command line's decoded picture elsewhere. Only the pixel reader looks inside.
using BitmapHandle = void*;

struct RunNode;

// Lets a run list go, node by node. A node made with `new` is deleted; the
// encoder makes a frame's whole list in one block of memory (its arena), whose
// first node frees the block once the list is gone.
class RunNodeRelease {
public:
    RunNodeRelease() = default;
    RunNodeRelease(std::default_delete<RunNode>) {}  // lists made node by node with new
    static RunNodeRelease InArena() { return RunNodeRelease(&kInArena); }
    static RunNodeRelease OwningArena(void* block) { return RunNodeRelease(block); }
    void operator()(RunNode* node) const;

private:
    explicit RunNodeRelease(void* arena) : arena_(arena) {}
    static inline char kInArena = 0;
    void* arena_ = nullptr;  // null: made with new; &kInArena: in a block freed by another node
};

using RunList = std::unique_ptr<RunNode, RunNodeRelease>;

// One node of a frame's run list. A run is a horizontal stretch of opaque pixels
// in one row; the list ends with a node whose header is kRunListEnd.
struct RunNode {
    std::uint32_t header = kRunListEnd;     // x offset 31..22, y offset 21..12, length 11..0
    std::pmr::vector<std::uint8_t> pixels;  // one palette index per pixel, left to right
    RunList next;                           // null in the terminator

    RunNode() = default;
    explicit RunNode(std::pmr::memory_resource* memory) : pixels(memory) {}
    RunNode(const RunNode&) = delete;
    RunNode& operator=(const RunNode&) = delete;
    // Unlinks the rest of the list one node at a time, so a list of a million
    // runs does not recurse a million levels deep.
    ~RunNode() {
        RunList rest = std::move(next);
        while (rest) {
            RunList after = std::move(rest->next);  // out of the node before it goes
            rest = std::move(after);
        }
    }
};

inline void RunNodeRelease::operator()(RunNode* node) const {
    if (!arena_) {
        delete node;
        return;
    }
    node->~RunNode();
    if (arena_ != &kInArena) ::operator delete(arena_);
}

struct AnimInfo {
    std::int32_t blockNumber = 0;  // the game's animation block this animation replaces
    Palette palette{};             // rebuilt at every write
};

struct FrameInfo {
    BitmapHandle hBitmap = nullptr;
    std::int16_t centerX = 0;  // column of the center, from the left column 0
    std::int16_t centerY = 0;  // row of the center, measured from the bottom edge
    std::int16_t width = 0;
    std::int16_t height = 0;
    RunList runs;  // null until the frame is first encoded
};

// A frame's default center: the middle column, and half the height up from the
// bottom edge, each division rounding toward zero.
inline void SetDefaultCenter(FrameInfo& frame) {
    frame.centerX = static_cast<std::int16_t>(frame.width / 2);
    frame.centerY = static_cast<std::int16_t>(-(frame.height / 2));
}

}  // namespace quenfrel
