#include "patch/PatchReader.h"

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <utility>

#include "model/RunHeader.h"
#include "patch/ByteCursor.h"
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

class Parser {
public:
    explicit Parser(std::span<const std::uint8_t> file) : file_(file) {}

    PatchContents Run() {
        ByteCursor at(file_);
        if (FileHeader(at)) Entries(at);
        return std::move(contents_);
    }

private:
    // Keeps the first problem. Returns false, so that a check can end with it.
    bool Fail(std::size_t offset, std::string message) {
        if (!contents_.problem) contents_.problem = PatchProblem{offset, std::move(message)};
        return false;
    }

    // A field of `size` bytes at the cursor does not fit before the cursor's end,
    // which is either the end of the file or the end of limit_.
    bool Short(const ByteCursor& at, std::size_t size, std::string_view what) {
        if (at.End() == file_.size()) {
            return Fail(at.Offset(), Cat("expected ", what, " (", size, " bytes) at offset ",
                                         at.Offset(), "; the file ends at offset ", at.End()));
        }
        return Fail(at.Offset(),
                    Cat("expected ", what, " (", size, " bytes) at offset ", at.Offset(),
                        " to lie inside ", limit_, ", which ends at offset ", at.End()));
    }

    // `what` names the field for a message; it is only called when one is needed,
    // so that reading a valid file builds no texts.
    template <typename T, typename What>
    bool Read(ByteCursor& at, T& value, What what) {
        if (auto read = at.template Read<T>()) {
            value = *read;
            return true;
        }
        if constexpr (std::is_invocable_v<What>) {
            return Short(at, sizeof(T), what());
        } else {
            return Short(at, sizeof(T), std::string_view(what));
        }
    }

    bool FileHeader(ByteCursor& at) {
        for (std::size_t i = 0; i < sizeof uop::kMagic && i < file_.size(); ++i) {
            if (file_[i] != uop::kMagic[i]) {
                return Fail(i, Cat("expected the magic \"UOP\" (55 4F 50) at the start of the "
                                   "file, found the byte ",
                                   Hex(file_[i], 2), " at offset ", i));
            }
        }
        if (!at.Take(sizeof uop::kMagic)) return Short(at, sizeof uop::kMagic, "the magic \"UOP\"");

        std::uint8_t format = 0;
        if (!Read(at, format, "the format byte")) return false;
        if (format != uop::kFormatByte) {
            return Fail(3, Cat("expected the format byte 4, found ", int{format}));
        }
        if (!Read(at, contents_.entryCount, "the entry count")) return false;
        if (contents_.entryCount < 0) {
            return Fail(4,
                        Cat("expected an entry count of 0 or more, found ", contents_.entryCount));
        }
        std::int32_t reserved = 0;
        if (!Read(at, reserved, "the reserved word of the file header")) return false;
        if (reserved != 0) {
            return Fail(
                8, Cat("expected the reserved word of the file header to be 0, found ", reserved));
        }
        return true;
    }

    void Entries(ByteCursor& at) {
        const auto count = static_cast<std::size_t>(contents_.entryCount);
        // The count is never trusted for an allocation: each entry takes at least
        // 13 bytes, so the loop ends with the file's bytes.
        for (std::size_t index = 0; index < count; ++index) {
            if (at.Remaining() == 0) {
                Fail(at.Offset(), Cat("expected ", EntryName{index}, " of the ", count,
                                      " that the file header announces at offset ", at.Offset(),
                                      "; the file ends there"));
                return;
            }
            if (!Entry(at, index)) return;
        }
        if (at.Remaining() != 0) {
            Fail(at.Offset(), Cat("expected the end of the file after the last of its ", count,
                                  " entries at offset ", at.Offset(), ", found ",
                                  Bytes(at.Remaining()), " more"));
        }
    }

    bool Entry(ByteCursor& at, std::size_t index) {
        PatchEntry& entry = contents_.entries.emplace_back();
        entry.offset = at.Offset();
        const EntryName name{index};

        std::uint8_t type = 0;
        if (!Read(at, type, [&] { return Cat("the entry type of ", name); })) return false;
        if (type != uop::kEntryType) {
            return Fail(entry.offset, Cat("expected the entry type 6 at the start of ", name,
                                          ", found ", int{type}));
        }
        if (!Read(at, entry.blockNumber, [&] { return Cat("the block number of ", name); }))
            return false;
        const std::size_t lengthOffset = at.Offset();
        if (!Read(at, entry.bodyLength, [&] { return Cat("the body length of ", name); }))
            return false;
        if (entry.bodyLength < static_cast<std::int32_t>(uop::kBodyFixedSize)) {
            return Fail(lengthOffset,
                        Cat("expected a body length of at least ", uop::kBodyFixedSize, " for ",
                            name, " (its palette and frame count), found ", entry.bodyLength));
        }
        const std::size_t reservedOffset = at.Offset();
        std::int32_t reserved = 0;
        if (!Read(at, reserved, [&] { return Cat("the reserved word of ", name); })) return false;
        if (reserved != 0) {
            return Fail(reservedOffset,
                        Cat("expected the reserved word of ", name, " to be 0, found ", reserved));
        }

        const auto bodyLength = static_cast<std::size_t>(entry.bodyLength);
        ByteCursor body = at.Window(bodyLength);
        const std::size_t declaredEnd = body.Offset() + bodyLength;
        at.MoveTo(body.End());
        limit_ = Limit{false, index, 0, entry.bodyLength};
        if (!Body(body, entry, index)) return false;
        if (body.Remaining() != 0) {
            return Fail(body.Offset(),
                        Cat("expected the body of ", name, " to end after its last frame record",
                            " at offset ", body.Offset(), ", but its body length leaves ",
                            Bytes(body.Remaining()), " more"));
        }
        if (declaredEnd > file_.size()) {
            return Fail(file_.size(),
                        Cat("expected the body of ", name, " to reach offset ", declaredEnd,
                            " by its body length; the file ends at offset ", file_.size()));
        }
        return true;
    }

    bool Body(ByteCursor& body, PatchEntry& entry, std::size_t index) {
        const EntryName name{index};
        if (!body.Has(uop::kPaletteBytes)) {
            return Short(body, uop::kPaletteBytes, Cat("the palette of ", name));
        }
        for (std::uint16_t& slot : entry.palette) slot = *body.Read<std::uint16_t>();

        const std::size_t countOffset = body.Offset();
        std::int32_t frameCount = 0;
        if (!Read(body, frameCount, [&] { return Cat("the frame count of ", name); })) return false;
        if (frameCount < 0) {
            return Fail(countOffset, Cat("expected a frame count of 0 or more for ", name,
                                         ", found ", frameCount));
        }
        const auto count = static_cast<std::size_t>(frameCount);
        const std::size_t tableOffset = body.Offset();
        if (count > body.Remaining() / 4) {
            return Short(body, 4 * count, Cat("the ", count, " frame offsets of ", name));
        }
        std::vector<std::int32_t> offsets(count);
        for (std::int32_t& offset : offsets) offset = *body.Read<std::int32_t>();

        // Offsets count from the frame count field. The records stand back to back
        // from right after the table; each is bounded by the next one's offset, the
        // last by the end of the body.
        const auto tableEnd = static_cast<std::int64_t>(4 + 4 * count);
        const auto bodyEnd = static_cast<std::int64_t>(entry.bodyLength) -
                             static_cast<std::int64_t>(uop::kPaletteBytes);
        if (count > 0 && offsets[0] != tableEnd) {
            return Fail(
                tableOffset,
                Cat("expected frame offset 1 of ", name, " to be ", tableEnd,
                    " (4 + 4 times the frame count, right after the offsets), found ", offsets[0]));
        }
        const Limit bodyLimit = limit_;
        std::int64_t start = tableEnd;
        for (std::size_t k = 0; k < count; ++k) {
            const bool last = k + 1 == count;
            std::int64_t end = bodyEnd;
            const std::size_t nextOffsetField = tableOffset + 4 * (k + 1);
            if (!last) {
                end = offsets[k + 1];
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
            ByteCursor record = body.Window(static_cast<std::size_t>(end - start));
            if (!Frame(record, entry, index, k)) return false;
            if (!last && record.Remaining() != 0) {
                const auto recordEnd = static_cast<std::int64_t>(record.Offset() - countOffset);
                return Fail(nextOffsetField,
                            Cat("expected frame offset ", k + 2, " of ", name, " to be ", recordEnd,
                                ", where the record of frame ", k + 1, " ends, found ", end));
            }
            body.MoveTo(record.Offset());
            start = end;
        }
        limit_ = bodyLimit;
        return true;
    }

    bool Frame(ByteCursor& record, PatchEntry& entry, std::size_t entryIndex, std::size_t index) {
        PatchFrame& frame = entry.frames.emplace_back();
        frame.offset = record.Offset();
        const FrameName name{entryIndex, index};
        if (!Read(record, frame.centerX, [&] { return Cat("the center X of ", name); }) ||
            !Read(record, frame.centerY, [&] { return Cat("the center Y of ", name); }) ||
            !Read(record, frame.width, [&] { return Cat("the width of ", name); }) ||
            !Read(record, frame.height, [&] { return Cat("the height of ", name); })) {
            return false;
        }
        bool warned = false;
        for (;;) {
            const std::size_t headerOffset = record.Offset();
            std::uint32_t header = 0;
            if (!Read(record, header,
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
            const std::optional<std::span<const std::uint8_t>> indices = record.Take(length);
            if (!indices) {
                if (record.End() == file_.size()) {
                    return Fail(headerOffset,
                                Cat("expected the ", length, " index bytes that the run header ",
                                    Hex(header, 8), " of ", name, " announces from offset ",
                                    record.Offset(), "; the file ends at offset ", record.End()));
                }
                return Fail(
                    headerOffset,
                    Cat("expected the run header ", Hex(header, 8), " of ", name, " and its ",
                        length, " index bytes to lie inside ", limit_, ", which ends at offset ",
                        record.End(), "; they reach offset ", record.Offset() + length));
            }
            frame.AddRun(header, RunXOffset(header), RunYOffset(header), *indices);
            for (std::size_t i = 0; i < length && !warned; ++i) {
                const std::uint8_t slot = (*indices)[i];
                if (entry.palette[slot] != 0) continue;
                warned = true;
                const std::size_t at = headerOffset + 4 + i;
                contents_.warnings.push_back(
                    {at, Cat(name, " uses palette slot ", int{slot}, " at offset ", at,
                             ", which is free (0) in the palette of ", EntryName{entryIndex})});
            }
        }
        frame.byteSize = record.Offset() - frame.offset;
        return true;
    }

    std::span<const std::uint8_t> file_;
    PatchContents contents_;
    Limit limit_;  // what ends the cursor being read, when it is not the file's end
};

}  // namespace

PatchContents ReadPatch(std::span<const std::uint8_t> file) {
    return Parser(file).Run();
}

std::size_t OpaquePixelCount(const PatchFrame& frame) {
    return frame.indices.size();
}

std::size_t UsedPaletteSlots(const Palette& palette) {
    std::size_t used = 0;
    for (std::uint16_t slot : palette) used += slot != 0 ? 1 : 0;
    return used;
}

}  // namespace quenfrel
