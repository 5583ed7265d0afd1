#include "patch/PatchReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <ostream>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/OrderedPool.h"
#include "base/ThreadScratch.h"
#include "model/RunHeader.h"
#include "patch/PatchFormat.h"

namespace quenfrel {

namespace {

template <typename... Parts>
std::string Cat(const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}

std::string Bytes(std::size_t count) {
    return Cat(count, count == 1 ? " byte" : " bytes");
}

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// What was found at a byte of the file, as a problem or a warning.
base::Problem Found(std::size_t offset, std::string what) {
    return base::Problem(base::Problem::Step::kDecode, {}, std::move(what), offset);
}

// Names of entries and frames in messages, counting from 1 as people count them.
// They are written out only when a message is made.
struct EntryName {
    std::size_t index;
};
std::ostream& operator<<(std::ostream& out, EntryName name) {
    return out << "entry " << name.index + 1;
}

struct FrameName {
    std::size_t entry;
    std::size_t frame;
};
std::ostream& operator<<(std::ostream& out, FrameName name) {
    return out << EntryName{name.entry} << " frame " << name.frame + 1;
}

// What is being read, for the message when memory runs out; written out only then.
struct Reading {
    enum class What { fileHeader, entry, frameOffsets, frame };
    What what = What::fileHeader;
    std::size_t entry = 0;
    std::size_t frame = 0;  // or the number of frame offsets
};
std::ostream& operator<<(std::ostream& out, const Reading& reading) {
    switch (reading.what) {
        case Reading::What::fileHeader:
            return out << "the file header";
        case Reading::What::entry:
            return out << EntryName{reading.entry};
        case Reading::What::frameOffsets:
            return out << "the " << reading.frame << " frame offsets of "
                       << EntryName{reading.entry};
        case Reading::What::frame:
            return out << FrameName{reading.entry, reading.frame};
    }
    return out;
}

// What bounds the bytes being read, when it is not the end of the file: an
// entry's body, or a frame's record, which ends where the next frame's offset
// points.
struct Limit {
    bool record = false;
    std::size_t entry = 0;
    std::size_t frame = 0;
    std::int64_t length = 0;  // the body length, or the next frame's offset
};
std::ostream& operator<<(std::ostream& out, const Limit& limit) {
    if (!limit.record) {
        return out << "the body of " << EntryName{limit.entry} << " (" << limit.length
                   << " bytes by its body length)";
    }
    return out << "the record of " << FrameName{limit.entry, limit.frame}
               << " (bounded by frame offset " << limit.frame + 2 << ", " << limit.length << ")";
}

// The largest of many palette indices, gathered sixteen at a time in the lanes of
// one vector (a type of GCC's and Clang's: the same code on every target, where
// a plain array is spilled lane by lane). A palette fills its slots from the
// first, so that the free ones are usually those past its last colour: a largest
// index below the first free slot proves that none of the indices gathered
// points at a free one, and only when it doesn't are they looked at one by one.
class LargestIndex {
public:
    // Adds the first `count` bytes of `bytes`; the bytes after them, when `bytes`
    // holds them, are read with them and left out.
    void Add(std::span<const std::uint8_t> bytes, std::size_t count) {
        const std::uint8_t* from = bytes.data();
        if (count <= kWide && bytes.size() >= kWide) {
            // Most runs: four blocks, whatever their length, and no branch on it.
            const std::uint8_t* keep = Kept(count);
            for (std::size_t block = 0; block < kWide; block += kLanes)
                AddBlock(from + block, keep + block);
        } else if (count >= kLanes) {
            // Whole blocks, the last one ending with the last byte.
            for (std::size_t i = 0; i + kLanes < count; i += kLanes)
                AddBlock(from + i, Kept(kLanes));
            AddBlock(from + count - kLanes, Kept(kLanes));
        } else if (bytes.size() >= kLanes) {
            AddBlock(from, Kept(count));
        } else {
            std::array<std::uint8_t, kLanes> block{};
            std::copy_n(from, count, block.begin());
            AddBlock(block.data(), Kept(kLanes));
        }
    }
    std::uint8_t Value() const {
        std::uint8_t largest = 0;
        for (std::size_t i = 0; i < kLanes; ++i)
            largest = std::max<std::uint8_t>(largest, lanes_[i]);
        return largest;
    }

private:
    static constexpr std::size_t kLanes = 16;
    // The bytes read for every run that fits in them: nineteen runs in twenty of
    // a sprite's are shorter than 64 pixels.
    static constexpr std::size_t kWide = 4 * kLanes;
    using Lanes = std::uint8_t __attribute__((vector_size(kLanes)));
    // Keeps the first `count` bytes of the kWide from where Kept(count) points,
    // up to all of them, and clears the rest.
    static constexpr std::array<std::uint8_t, 2 * kWide> kKeep = [] {
        std::array<std::uint8_t, 2 * kWide> keep{};
        for (std::size_t i = 0; i < kWide; ++i) keep[i] = 0xFF;
        return keep;
    }();
    static const std::uint8_t* Kept(std::size_t count) {
        return kKeep.data() + kWide - std::min(count, kWide);
    }

    void AddBlock(const std::uint8_t* from, const std::uint8_t* keep) {
        Lanes block;
        Lanes kept;
        std::memcpy(&block, from, kLanes);
        std::memcpy(&kept, keep, kLanes);
        block &= kept;
        lanes_ = lanes_ > block ? lanes_ : block;
    }

    Lanes lanes_{};
};

// No limit but the end of the file.
constexpr std::size_t kNoLimit = SIZE_MAX;

// An entry read ahead on another thread: what its reading told, for the reader
// to tell in its turn.
struct EntryAhead {
    enum class Kind {
        read,          // whole, without a problem
        leftToReader,  // too large to be held; the entries after it are read ahead still
        stopsHere,     // a problem, or bytes that could not be read: the reader reads
                       // it and what follows itself
    };
    Kind kind = Kind::stopsHere;
    std::size_t index = 0;
    std::size_t offset = 0;  // of its header
    std::size_t end = 0;     // of its body
    PatchEntry head;
    std::int32_t frameCount = 0;
    std::vector<PatchFrame> frames;
    struct Warned {
        std::size_t frame;  // told while that frame was read
        base::Problem warning;
    };
    std::vector<Warned> warnings;
};

class EntriesAhead;

class Parser {
public:
    Parser(ByteCursor& at, PatchVisitor& visitor)
        : at_(at), visitor_(visitor), keepRuns_(visitor.WantsRuns()) {}

    // With `threads` above 1, the entries are read ahead on that many threads
    // from the cursor's source, which ReadsAt() and holds `size` bytes.
    PatchOutcome Run(unsigned threads = 0, std::uint64_t size = 0) {
        try {
            const bool headerRead = FileHeader();
            visitor_.FileHeader(outcome_.entryCount);
            if (headerRead) Entries(threads, size);
        } catch (const std::bad_alloc&) {
            throw PatchTooLarge(
                Cat("not enough memory for ", reading_, " (at offset ", at_.Offset(), ")"));
        }
        outcome_.bytesRead = at_.Offset();
        return std::move(outcome_);
    }

    // One entry, from the cursor on: whether it was read without a problem.
    // Throws std::bad_alloc when memory runs out.
    bool ReadOneEntry(std::size_t index) { return Entry(index); }

private:
    // Keeps the first problem. Returns false, so that a check can end with it.
    bool Fail(std::size_t offset, std::string message) {
        if (!outcome_.problem) outcome_.problem = Found(offset, std::move(message));
        return false;
    }

    // Where the bytes that `limit` bounds end: at the limit, or where the file
    // ends before it; and whether that is the end of the file. The cursor moves
    // there, which only a problem does: reading stops after it.
    struct End {
        std::size_t offset;
        bool ofFile;
    };
    End EndOf(std::size_t limit) {
        const std::size_t end = at_.SkipTo(limit);
        return {end, end < limit || at_.AtEnd()};
    }

    // A field of `size` bytes at `offset` does not fit before the end of the file
    // or of limit_, whichever comes first.
    bool Short(std::size_t offset, std::size_t size, std::string_view what, std::size_t limit) {
        const End end = EndOf(limit);
        if (end.ofFile) {
            return Fail(offset, Cat("expected ", what, " (", size, " bytes) at offset ", offset,
                                    "; the file ends at offset ", end.offset));
        }
        return Fail(offset, Cat("expected ", what, " (", size, " bytes) at offset ", offset,
                                " to lie inside ", limit_, ", which ends at offset ", end.offset));
    }

    // `what` names the field for a message; it is only called when one is needed,
    // so that reading a valid file builds no texts.
    template <typename T, typename What>
    bool Read(T& value, std::size_t limit, What what) {
        const std::size_t offset = at_.Offset();
        if (offset + sizeof(T) <= limit) {
            if (auto read = at_.template Read<T>()) {
                value = *read;
                return true;
            }
        }
        if constexpr (std::is_invocable_v<What>) {
            return Short(offset, sizeof(T), what(), limit);
        } else {
            return Short(offset, sizeof(T), std::string_view(what), limit);
        }
    }

    bool FileHeader() {
        const std::span<const std::uint8_t> start = at_.Ahead(sizeof uop::kMagic);
        for (std::size_t i = 0; i < start.size(); ++i) {
            if (start[i] != uop::kMagic[i]) {
                return Fail(i, Cat("expected the magic \"UOP\" (55 4F 50) at the start of the "
                                   "file, found the byte ",
                                   Hex(start[i], 2), " at offset ", i));
            }
        }
        if (!at_.ReadBytes(sizeof uop::kMagic))
            return Short(0, sizeof uop::kMagic, "the magic \"UOP\"", kNoLimit);

        std::uint8_t format = 0;
        if (!Read(format, kNoLimit, "the format byte")) return false;
        if (format != uop::kFormatByte) {
            return Fail(3, Cat("expected the format byte 4, found ", int{format}));
        }
        if (!Read(outcome_.entryCount, kNoLimit, "the entry count")) return false;
        if (outcome_.entryCount < 0) {
            return Fail(4,
                        Cat("expected an entry count of 0 or more, found ", outcome_.entryCount));
        }
        std::int32_t reserved = 0;
        if (!Read(reserved, kNoLimit, "the reserved word of the file header")) return false;
        if (reserved != 0) {
            return Fail(
                8, Cat("expected the reserved word of the file header to be 0, found ", reserved));
        }
        return true;
    }

    void Entries(unsigned threads, std::uint64_t size);

    // Tells what an entry read ahead told, as its reading would have.
    void Tell(std::size_t index, const EntryAhead& entry) {
        reading_ = {Reading::What::entry, index};
        visitor_.EntryHead(index, entry.head, entry.frameCount);
        std::size_t warned = 0;
        for (std::size_t k = 0; k < entry.frames.size(); ++k) {
            reading_ = {Reading::What::frame, index, k};
            for (; warned < entry.warnings.size() && entry.warnings[warned].frame == k; ++warned)
                visitor_.Warning(entry.warnings[warned].warning);
            frame_ = entry.frames[k];
            visitor_.Frame(index, k, frame_);
        }
        visitor_.EntryEnd(index);
    }

    bool Entry(std::size_t index) {
        reading_ = {Reading::What::entry, index};
        std::int32_t frameCount = 0;
        const bool headRead = EntryHead(index, frameCount);
        visitor_.EntryHead(index, entry_, frameCount);
        if (!headRead || !Frames(index, static_cast<std::size_t>(frameCount)) || !BodyEnd(index))
            return false;
        visitor_.EntryEnd(index);
        return true;
    }

    // The entry header, the palette, the frame count and the frame offsets.
    bool EntryHead(std::size_t index, std::int32_t& frameCount) {
        entry_.offset = at_.Offset();
        entry_.blockNumber = 0;
        entry_.bodyLength = 0;
        entry_.palette = {};
        const EntryName name{index};

        std::uint8_t type = 0;
        if (!Read(type, kNoLimit, [&] { return Cat("the entry type of ", name); })) return false;
        if (type != uop::kEntryType) {
            return Fail(entry_.offset, Cat("expected the entry type 6 at the start of ", name,
                                           ", found ", int{type}));
        }
        if (!Read(entry_.blockNumber, kNoLimit, [&] { return Cat("the block number of ", name); }))
            return false;
        const std::size_t lengthOffset = at_.Offset();
        if (!Read(entry_.bodyLength, kNoLimit, [&] { return Cat("the body length of ", name); }))
            return false;
        if (entry_.bodyLength < static_cast<std::int32_t>(uop::kBodyFixedSize)) {
            return Fail(lengthOffset,
                        Cat("expected a body length of at least ", uop::kBodyFixedSize, " for ",
                            name, " (its palette and frame count), found ", entry_.bodyLength));
        }
        const std::size_t reservedOffset = at_.Offset();
        std::int32_t reserved = 0;
        if (!Read(reserved, kNoLimit, [&] { return Cat("the reserved word of ", name); }))
            return false;
        if (reserved != 0) {
            return Fail(reservedOffset,
                        Cat("expected the reserved word of ", name, " to be 0, found ", reserved));
        }

        bodyEnd_ = at_.Offset() + static_cast<std::size_t>(entry_.bodyLength);
        limit_ = Limit{false, index, 0, entry_.bodyLength};
        const std::size_t paletteOffset = at_.Offset();
        if (paletteOffset + uop::kPaletteBytes > bodyEnd_ ||
            at_.Ahead(uop::kPaletteBytes).size() < uop::kPaletteBytes) {
            return Short(paletteOffset, uop::kPaletteBytes, Cat("the palette of ", name), bodyEnd_);
        }
        for (std::uint16_t& slot : entry_.palette) slot = *at_.Read<std::uint16_t>();
        firstFree_ = free_.size();
        for (std::size_t slot = free_.size(); slot-- > 0;) {
            free_[slot] = entry_.palette[slot] == 0;
            if (free_[slot]) firstFree_ = slot;
        }

        countOffset_ = at_.Offset();
        if (!Read(frameCount, bodyEnd_, [&] { return Cat("the frame count of ", name); }))
            return false;
        if (frameCount < 0) {
            return Fail(countOffset_, Cat("expected a frame count of 0 or more for ", name,
                                          ", found ", frameCount));
        }
        const auto count = static_cast<std::size_t>(frameCount);
        const std::size_t tableOffset = at_.Offset();
        const auto tooShort = [&] {
            return Short(tableOffset, 4 * count, Cat("the ", count, " frame offsets of ", name),
                         bodyEnd_);
        };
        if (4 * count > bodyEnd_ - tableOffset) return tooShort();
        // Kept as they come, so that their memory follows the bytes that are there.
        reading_ = {Reading::What::frameOffsets, index, count};
        offsets_.clear();
        while (offsets_.size() < count) {
            const std::size_t piece = std::min<std::size_t>(count - offsets_.size(), 1 << 14);
            const std::span<const std::uint8_t> bytes = at_.Ahead(4 * piece);
            if (bytes.size() < 4 * piece) return tooShort();
            for (std::size_t i = 0; i < 4 * piece; i += 4) {
                offsets_.push_back(static_cast<std::int32_t>(
                    std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
                    std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24));
            }
            at_.SkipTo(at_.Offset() + 4 * piece);
        }

        // Offsets count from the frame count field. The records stand back to back
        // from right after the table; each is bounded by the next one's offset, the
        // last by the end of the body.
        const auto tableEnd = static_cast<std::int64_t>(4 + 4 * count);
        if (count > 0 && offsets_[0] != tableEnd) {
            return Fail(tableOffset, Cat("expected frame offset 1 of ", name, " to be ", tableEnd,
                                         " (4 + 4 times the frame count, right after the "
                                         "offsets), found ",
                                         offsets_[0]));
        }
        return true;
    }

    bool Frames(std::size_t index, std::size_t count) {
        const EntryName name{index};
        const std::size_t tableOffset = countOffset_ + 4;
        const auto tableEnd = static_cast<std::int64_t>(4 + 4 * count);
        const auto bodyEnd = static_cast<std::int64_t>(entry_.bodyLength) -
                             static_cast<std::int64_t>(uop::kPaletteBytes);
        const Limit bodyLimit = limit_;
        std::int64_t start = tableEnd;
        for (std::size_t k = 0; k < count; ++k) {
            const bool last = k + 1 == count;
            std::int64_t end = bodyEnd;
            const std::size_t nextOffsetField = tableOffset + 4 * (k + 1);
            if (!last) {
                end = offsets_[k + 1];
                const std::int64_t least = start + static_cast<std::int64_t>(uop::kFrameFixedSize);
                if (end < least || end > bodyEnd) {
                    return Fail(nextOffsetField, Cat("expected frame offset ", k + 2, " of ", name,
                                                     " to lie between ", least, " (frame ", k + 1,
                                                     "'s record being at least ",
                                                     uop::kFrameFixedSize, " bytes) and ", bodyEnd,
                                                     " (the end of the body), found ", end));
                }
                limit_ = Limit{true, index, k, end};
            } else {
                limit_ = bodyLimit;
            }
            const std::size_t recordEnd = countOffset_ + static_cast<std::size_t>(end);
            if (!Frame(index, k, recordEnd)) return false;
            if (!last && at_.Offset() < recordEnd && !at_.AtEnd()) {
                const auto reached = static_cast<std::int64_t>(at_.Offset() - countOffset_);
                return Fail(nextOffsetField,
                            Cat("expected frame offset ", k + 2, " of ", name, " to be ", reached,
                                ", where the record of frame ", k + 1, " ends, found ", end));
            }
            start = end;
        }
        limit_ = bodyLimit;
        return true;
    }

    // Nothing is left of the body after its last record, and the file holds it whole.
    bool BodyEnd(std::size_t index) {
        const EntryName name{index};
        const std::size_t from = at_.Offset();
        if (from == bodyEnd_) return true;
        if (!at_.AtEnd()) {
            const std::size_t end = at_.SkipTo(bodyEnd_);
            return Fail(from, Cat("expected the body of ", name,
                                  " to end after its last frame record at offset ", from,
                                  ", but its body length leaves ", Bytes(end - from), " more"));
        }
        return Fail(from, Cat("expected the body of ", name, " to reach offset ", bodyEnd_,
                              " by its body length; the file ends at offset ", from));
    }

    bool Frame(std::size_t entryIndex, std::size_t index, std::size_t limit) {
        reading_ = {Reading::What::frame, entryIndex, index};
        frame_.runs.clear();
        frame_.indices.clear();
        frame_.runCount = 0;
        frame_.opaquePixels = 0;
        frame_.byteSize = 0;
        frame_.offset = at_.Offset();
        const bool read = Record(FrameName{entryIndex, index}, limit);
        if (read) frame_.byteSize = at_.Offset() - frame_.offset;
        visitor_.Frame(entryIndex, index, frame_);
        return read;
    }

    bool Record(const FrameName& name, std::size_t limit) {
        PatchFrame& frame = frame_;
        frame.centerX = frame.centerY = frame.width = frame.height = 0;
        if (!Read(frame.centerX, limit, [&] { return Cat("the center X of ", name); }) ||
            !Read(frame.centerY, limit, [&] { return Cat("the center Y of ", name); }) ||
            !Read(frame.width, limit, [&] { return Cat("the width of ", name); }) ||
            !Read(frame.height, limit, [&] { return Cat("the height of ", name); })) {
            return false;
        }
        bool warned = false;
        for (;;) {
            WholeRunsAtHand(name, limit, warned);
            const std::size_t headerOffset = at_.Offset();
            std::uint32_t header = 0;
            if (!Read(header, limit,
                      [&] { return Cat("a run header or the terminator 0x7FFF7FFF of ", name); })) {
                return false;
            }
            if (header == kRunListEnd) break;
            const auto length = static_cast<std::size_t>(RunLength(header));
            if (length == 0) {
                return Fail(headerOffset,
                            Cat("expected a run of 1 to ", kMaxRunLength, " pixels in ", name,
                                ", found the run header ", Hex(header, 8), " of length 0"));
            }
            const std::size_t from = at_.Offset();
            std::optional<std::span<const std::uint8_t>> indices;
            if (from + length <= limit) indices = at_.ReadBytes(length);
            if (!indices) {
                const End end = EndOf(limit);
                if (end.ofFile) {
                    return Fail(headerOffset,
                                Cat("expected the ", length, " index bytes that the run header ",
                                    Hex(header, 8), " of ", name, " announces from offset ", from,
                                    "; the file ends at offset ", end.offset));
                }
                return Fail(
                    headerOffset,
                    Cat("expected the run header ", Hex(header, 8), " of ", name, " and its ",
                        length, " index bytes to lie inside ", limit_, ", which ends at offset ",
                        end.offset, "; they reach offset ", from + length));
            }
            TakeRun(header, *indices);
            if (!warned) warned = WarnOfFreeSlotInRun(name, from, *indices);
        }
        return true;
    }

    // Small enough to be inlined into the loops over runs: a call there would
    // cost the vector registers that LargestIndex keeps.
    void TakeRun(std::uint32_t header, std::span<const std::uint8_t> indices) {
        if (keepRuns_) {
            KeepRun(header, indices);
        } else {
            ++frame_.runCount;
            frame_.opaquePixels += indices.size();
        }
    }
    [[gnu::noinline]] void KeepRun(std::uint32_t header, std::span<const std::uint8_t> indices) {
        frame_.AddRun(header, RunXOffset(header), RunYOffset(header), indices);
    }

    // Reads the runs that lie whole in the bytes at hand, inside `limit`, straight
    // from them, and stops at the first header that is not such a run (the
    // terminator, a problem, or bytes yet to come), which the careful reading
    // then takes. Their indices are looked at one by one only when the largest of
    // them reaches the first free palette slot. The counts are kept in registers
    // and the bytes past a run read with it (then left out), so that the loop
    // waits on nothing but the next header.
    void WholeRunsAtHand(const FrameName& name, std::size_t limit, bool& warned) {
        const std::size_t start = at_.Offset();
        const std::span<const std::uint8_t> atHand = at_.AtHand();
        const std::size_t size = std::min(atHand.size(), limit - start);
        LargestIndex largest;
        std::size_t at = 0;
        std::size_t runs = 0;
        std::size_t pixels = 0;
        const bool keepRuns = keepRuns_;  // not read again after each run kept
        while (size - at >= 4) {
            const std::uint32_t header = HeaderAt(atHand.data() + at);
            const auto length = static_cast<std::size_t>(RunLength(header));
            if (header == kRunListEnd || length == 0 || size - at - 4 < length) break;
            if (keepRuns) KeepRun(header, atHand.subspan(at + 4, length));
            ++runs;
            pixels += length;
            largest.Add(atHand.subspan(at + 4), length);
            at += 4 + length;
        }
        if (!keepRuns) {
            frame_.runCount += runs;
            frame_.opaquePixels += pixels;
        }
        if (!warned && at > 0 && largest.Value() >= firstFree_)
            warned = WarnOfFreeSlot(name, start, atHand.first(at));
        at_.SkipTo(start + at);
    }

    static std::uint32_t HeaderAt(const std::uint8_t* bytes) {
        std::uint32_t header;
        std::memcpy(&header, bytes, sizeof header);
        if constexpr (std::endian::native == std::endian::little) return header;
        return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
               std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    }

    // Tells the first index that points at a free palette slot in `runs`, whole
    // runs that start at offset `from`, if there is one.
    bool WarnOfFreeSlot(const FrameName& name, std::size_t from,
                        std::span<const std::uint8_t> runs) {
        for (std::size_t at = 0; at < runs.size();) {
            const auto length = static_cast<std::size_t>(RunLength(HeaderAt(runs.data() + at)));
            if (WarnOfFreeSlotInRun(name, from + at + 4, runs.subspan(at + 4, length))) return true;
            at += 4 + length;
        }
        return false;
    }

    // Tells the first index of a run that points at a free palette slot, if any.
    bool WarnOfFreeSlotInRun(const FrameName& name, std::size_t from,
                             std::span<const std::uint8_t> indices) {
        LargestIndex largest;
        largest.Add(indices, indices.size());
        if (largest.Value() < firstFree_) return false;
        const auto found = std::find_if(indices.begin(), indices.end(),
                                        [&](std::uint8_t slot) { return free_[slot]; });
        if (found == indices.end()) return false;
        const std::size_t at = from + static_cast<std::size_t>(found - indices.begin());
        visitor_.Warning(
            Found(at, Cat(name, " uses palette slot ", int{*found}, " at offset ", at,
                          ", which is free (0) in the palette of ", EntryName{name.entry})));
        return true;
    }

    ByteCursor& at_;
    PatchVisitor& visitor_;
    const bool keepRuns_;
    PatchOutcome outcome_;
    PatchEntry entry_;  // the one being read; its frames go to the visitor
    PatchFrame frame_;
    std::vector<std::int32_t> offsets_;  // of the entry's frames
    std::array<bool, 256> free_{};       // the entry's palette slots that hold 0
    std::size_t firstFree_ = 0;          // the first of them; 256 when there is none
    std::size_t bodyEnd_ = 0;            // the offset where the entry's body length ends
    std::size_t countOffset_ = 0;        // of the entry's frame count, which offsets count from
    Limit limit_;  // what ends the bytes being read, when it is not the file's end
    Reading reading_;
};

// Keeps what the reading of one entry tells.
class EntryRecorder : public PatchVisitor {
public:
    explicit EntryRecorder(EntryAhead& entry) : entry_(entry) {}

    void EntryHead(std::size_t, const PatchEntry& head, std::int32_t frameCount) override {
        entry_.head = head;
        entry_.frameCount = frameCount;
    }
    void Frame(std::size_t, std::size_t, PatchFrame& frame) override {
        entry_.frames.push_back(std::move(frame));
    }
    void Warning(const base::Problem& warning) override {
        entry_.warnings.push_back({entry_.frames.size(), warning});
    }

private:
    EntryAhead& entry_;
};

// Reads entries ahead of the reader, on a few threads, each from its own bytes:
// one walk through the entry headers finds where each begins, since a body's
// length tells where the next entry starts. A thread takes a batch of entries
// that follow one another, about kBatch bytes, so that threads are woken
// seldom. The reader takes the entries in order and reads itself
// whatever was not read ahead. A few batches a thread are held at a time, none
// with more than kMostFrames frames, and no entry larger than kLargest.
class EntriesAhead {
public:
    EntriesAhead(ByteSource& file, std::uint64_t size, std::size_t from, std::size_t count,
                 unsigned threads)
        : file_(file),
          size_(size),
          count_(count),
          nextOffset_(from),
          ahead_(2 * std::size_t{std::min(threads, kMostThreads)}),
          pool_(std::min(threads, kMostThreads), ahead_, [this](Batch& batch) {
              for (EntryAhead& entry : batch) done_.push_back(std::move(entry));
              ++handedBack_;
          }) {}

    // Entry `index` at `offset`, when it was read ahead; nothing when the reader
    // reads it itself. After an entry that stops the reading ahead, nothing.
    std::optional<EntryAhead> Take(std::size_t index, std::size_t offset) {
        if (stopped_) return std::nullopt;
        while (!walkEnded_ && submitted_ - handedBack_ < ahead_) SubmitNext();
        while (done_.empty()) {
            if (!walkEnded_) {
                SubmitNext();  // waits for room, handing back what is done
            } else if (submitted_ > handedBack_) {
                pool_.Finish();
            } else {
                stopped_ = true;  // the walk ended before this entry
                return std::nullopt;
            }
        }
        EntryAhead entry = std::move(done_.front());
        done_.pop_front();
        if (entry.kind == EntryAhead::Kind::stopsHere || entry.index != index ||
            entry.offset != offset) {
            stopped_ = true;
            done_.clear();
            return std::nullopt;
        }
        if (entry.kind == EntryAhead::Kind::leftToReader) return std::nullopt;
        return entry;
    }

private:
    using Batch = std::vector<EntryAhead>;
    static constexpr std::size_t kBatch = std::size_t{1} << 20;
    static constexpr std::size_t kLargest = std::size_t{1} << 20;
    static constexpr std::size_t kMostFrames = 4096;
    // Reading is bound by the copying of the file's bytes: past four threads,
    // waking them costs more than they read.
    static constexpr unsigned kMostThreads = 4;

    // Walks on through the entry headers and hands the entries passed to a
    // thread. The walk ends at the last entry, or at a header that the reader
    // is to look at itself; an entry too large to be held is left to the reader
    // in a batch of its own.
    void SubmitNext() {
        Batch batch;
        std::size_t bytes = 0;
        while (bytes < kBatch) {
            std::array<std::uint8_t, uop::kEntryHeaderSize> header{};
            if (nextIndex_ == count_ || ReadFully(nextOffset_, header) < header.size()) {
                walkEnded_ = true;
                break;
            }
            // The header is whole: each of its fields reads.
            ByteCursor fields(header);
            const std::uint8_t type = *fields.Read<std::uint8_t>();
            fields.Read<std::int32_t>();  // the block number
            const std::int32_t bodyLength = *fields.Read<std::int32_t>();
            const std::int32_t reserved = *fields.Read<std::int32_t>();
            if (type != uop::kEntryType ||
                bodyLength < static_cast<std::int32_t>(uop::kBodyFixedSize) || reserved != 0 ||
                size_ - nextOffset_ < header.size() + static_cast<std::uint64_t>(bodyLength)) {
                walkEnded_ = true;
                break;
            }
            const std::size_t length = header.size() + static_cast<std::size_t>(bodyLength);
            const bool large = length > kLargest;
            if (large && !batch.empty()) break;  // it comes next, alone
            EntryAhead& entry = batch.emplace_back();
            entry.index = nextIndex_++;
            entry.offset = nextOffset_;
            entry.end = nextOffset_ + length;
            entry.kind = large ? EntryAhead::Kind::leftToReader : EntryAhead::Kind::stopsHere;
            nextOffset_ = entry.end;
            bytes += length;
            if (large) break;
        }
        if (batch.empty()) return;
        ++submitted_;
        pool_.Submit([this, batch = std::move(batch)]() mutable {
            ReadAhead(batch);
            return std::move(batch);
        });
    }

    // Reads the bytes of the file from `offset` on into `into`, or as many as
    // there are; a failed read reads none, and leaves it to the reader to tell.
    std::size_t ReadFully(std::size_t offset, std::span<std::uint8_t> into) {
        std::size_t got = 0;
        try {
            while (got < into.size()) {
                const std::size_t read =
                    file_.ReadAt(offset + got, into.data() + got, into.size() - got);
                if (read == 0) break;
                got += read;
            }
        } catch (const std::exception&) {
            return 0;
        }
        return got;
    }

    // On a pool thread: reads each entry of the batch in turn, into memory of
    // the thread's own that the next batch reuses.
    void ReadAhead(Batch& batch) {
        std::size_t frames = 0;
        bool readOn = batch.front().kind != EntryAhead::Kind::leftToReader;
        try {
            std::vector<std::uint8_t>& bytes = ThreadScratch<std::vector<std::uint8_t>>::Get();
            for (EntryAhead& entry : batch) {
                if (!readOn) break;
                bytes.resize(entry.end - entry.offset);
                readOn = ReadFully(entry.offset, bytes) == bytes.size();
                if (!readOn) break;
                ByteCursor at(bytes, entry.offset);
                EntryRecorder recorder(entry);
                readOn = Parser(at, recorder).ReadOneEntry(entry.index);
                frames += entry.frames.size();
                if (!readOn) break;
                if (frames > kMostFrames) {
                    // Held no longer: the reader reads it and the rest itself.
                    for (EntryAhead* rest = &entry; rest != batch.data() + batch.size(); ++rest)
                        rest->kind = EntryAhead::Kind::leftToReader;
                    break;
                }
                entry.kind = EntryAhead::Kind::read;
            }
        } catch (const std::exception&) {
            readOn = false;
        }
        for (EntryAhead& entry : batch) {
            if (entry.kind == EntryAhead::Kind::read) continue;
            if (!readOn && entry.kind != EntryAhead::Kind::leftToReader)
                entry.kind = EntryAhead::Kind::stopsHere;
            entry.frames = {};
            entry.warnings = {};
        }
    }

    ByteSource& file_;
    const std::uint64_t size_;
    const std::size_t count_;
    std::size_t nextIndex_ = 0;
    std::size_t nextOffset_;
    const std::size_t ahead_;  // batches in flight
    std::size_t submitted_ = 0;
    std::size_t handedBack_ = 0;
    bool walkEnded_ = false;
    bool stopped_ = false;
    std::deque<EntryAhead> done_;
    OrderedPool<Batch> pool_;  // last: its threads end before the rest goes
};

void Parser::Entries(unsigned threads, std::uint64_t size) {
    const auto count = static_cast<std::size_t>(outcome_.entryCount);
    std::optional<EntriesAhead> ahead;
    if (threads > 1) ahead.emplace(*at_.Source(), size, at_.Offset(), count, threads);
    // The count is never trusted for an allocation: each entry takes at least
    // 13 bytes, so the loop ends with the file's bytes.
    for (std::size_t index = 0; index < count; ++index) {
        if (ahead) {
            if (const std::optional<EntryAhead> entry = ahead->Take(index, at_.Offset())) {
                Tell(index, *entry);
                at_.JumpTo(entry->end);
                continue;
            }
        }
        if (at_.AtEnd()) {
            Fail(at_.Offset(), Cat("expected ", EntryName{index}, " of the ", count,
                                   " that the file header announces at offset ", at_.Offset(),
                                   "; the file ends there"));
            return;
        }
        if (!Entry(index)) return;
    }
    if (!at_.AtEnd()) {
        const std::size_t from = at_.Offset();
        const std::size_t end = at_.SkipTo(kNoLimit);
        Fail(from, Cat("expected the end of the file after the last of its ", count,
                       " entries at offset ", from, ", found ", Bytes(end - from), " more"));
    }
}

// Keeps everything that was read.
class Collector : public PatchVisitor {
public:
    explicit Collector(PatchContents& contents) : contents_(contents) {}

    bool WantsRuns() const override { return true; }
    void EntryHead(std::size_t, const PatchEntry& entry, std::int32_t) override {
        contents_.entries.push_back(entry);
    }
    void Frame(std::size_t, std::size_t, PatchFrame& frame) override {
        contents_.entries.back().frames.push_back(std::move(frame));
    }
    void Warning(const base::Problem& warning) override { contents_.warnings.push_back(warning); }

private:
    PatchContents& contents_;
};

}  // namespace

PatchOutcome ReadPatch(ByteCursor& file, PatchVisitor& visitor) {
    return Parser(file, visitor).Run();
}

PatchOutcome ReadPatch(ByteCursor& file, PatchVisitor& visitor, unsigned threads) {
    ByteSource* source = file.Source();
    const bool ahead =
        threads > 1 && !visitor.WantsRuns() && source && source->ReadsAt() && file.Offset() == 0;
    const std::uint64_t size = ahead ? source->Size().value_or(0) : 0;
    if (size < kThreadsFrom) return ReadPatch(file, visitor);
    return Parser(file, visitor).Run(threads, size);
}

PatchContents ReadPatch(ByteCursor& file) {
    PatchContents contents;
    Collector collector(contents);
    PatchOutcome outcome = ReadPatch(file, collector);
    contents.entryCount = outcome.entryCount;
    contents.problem = std::move(outcome.problem);
    return contents;
}

PatchContents ReadPatch(std::span<const std::uint8_t> file) {
    ByteCursor at(file);
    return ReadPatch(at);
}

std::size_t OpaquePixelCount(const PatchFrame& frame) {
    return frame.opaquePixels;
}

std::size_t UsedPaletteSlots(const Palette& palette) {
    std::size_t used = 0;
    for (std::uint16_t slot : palette) used += slot != 0 ? 1 : 0;
    return used;
}

}  // namespace quenfrel
