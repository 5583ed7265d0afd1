#include "patch/PatchReader.h"

#include <cstdio>
#include <sstream>
#include <string_view>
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

// Frame numbers in messages count from 1, as people count them.
std::string EntryName(std::size_t index) {
    return Cat("entry ", index + 1);
}
std::string FrameName(std::size_t entry, std::size_t frame) {
    return Cat(EntryName(entry), " frame ", frame + 1);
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

    template <typename T>
    bool Read(ByteCursor& at, std::string_view what, T& value) {
        if (auto read = at.template Read<T>()) {
            value = *read;
            return true;
        }
        return Short(at, sizeof(T), what);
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
        if (!Read(at, "the format byte", format)) return false;
        if (format != uop::kFormatByte) {
            return Fail(3, Cat("expected the format byte 4, found ", int{format}));
        }
        if (!Read(at, "the entry count", contents_.entryCount)) return false;
        if (contents_.entryCount < 0) {
            return Fail(4,
                        Cat("expected an entry count of 0 or more, found ", contents_.entryCount));
        }
        std::int32_t reserved = 0;
        if (!Read(at, "the reserved word of the file header", reserved)) return false;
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
                Fail(at.Offset(), Cat("expected ", EntryName(index), " of the ", count,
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
        const std::string name = EntryName(index);

        std::uint8_t type = 0;
        if (!Read(at, Cat("the entry type of ", name), type)) return false;
        if (type != uop::kEntryType) {
            return Fail(entry.offset, Cat("expected the entry type 6 at the start of ", name,
                                          ", found ", int{type}));
        }
        if (!Read(at, Cat("the block number of ", name), entry.blockNumber)) return false;
        const std::size_t lengthOffset = at.Offset();
        if (!Read(at, Cat("the body length of ", name), entry.bodyLength)) return false;
        if (entry.bodyLength < static_cast<std::int32_t>(uop::kBodyFixedSize)) {
            return Fail(lengthOffset,
                        Cat("expected a body length of at least ", uop::kBodyFixedSize, " for ",
                            name, " (its palette and frame count), found ", entry.bodyLength));
        }
        const std::size_t reservedOffset = at.Offset();
        std::int32_t reserved = 0;
        if (!Read(at, Cat("the reserved word of ", name), reserved)) return false;
        if (reserved != 0) {
            return Fail(reservedOffset,
                        Cat("expected the reserved word of ", name, " to be 0, found ", reserved));
        }

        const auto bodyLength = static_cast<std::size_t>(entry.bodyLength);
        ByteCursor body = at.Window(bodyLength);
        const std::size_t declaredEnd = body.Offset() + bodyLength;
        at.MoveTo(body.End());
        limit_ = Cat("the body of ", name, " (", bodyLength, " bytes by its body length)");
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
        const std::string name = EntryName(index);
        if (!body.Has(uop::kPaletteBytes)) {
            return Short(body, uop::kPaletteBytes, Cat("the palette of ", name));
        }
        for (std::uint16_t& slot : entry.palette) slot = *body.Read<std::uint16_t>();

        const std::size_t countOffset = body.Offset();
        std::int32_t frameCount = 0;
        if (!Read(body, Cat("the frame count of ", name), frameCount)) return false;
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
        const std::string bodyLimit = limit_;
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
                limit_ = Cat("the record of ", FrameName(index, k), " (bounded by frame offset ",
                             k + 2, ", ", end, ")");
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
        const std::string name = FrameName(entryIndex, index);
        if (!Read(record, Cat("the center X of ", name), frame.centerX) ||
            !Read(record, Cat("the center Y of ", name), frame.centerY) ||
            !Read(record, Cat("the width of ", name), frame.width) ||
            !Read(record, Cat("the height of ", name), frame.height)) {
            return false;
        }
        bool warned = false;
        for (;;) {
            const std::size_t headerOffset = record.Offset();
            std::uint32_t header = 0;
            if (!Read(record, Cat("a run header or the terminator 0x7FFF7FFF of ", name), header)) {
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
            PatchRun& run = frame.runs.emplace_back();
            run.header = header;
            run.xOffset = RunXOffset(header);
            run.yOffset = RunYOffset(header);
            run.indices.assign(indices->begin(), indices->end());
            for (std::size_t i = 0; i < length && !warned; ++i) {
                const std::uint8_t slot = run.indices[i];
                if (entry.palette[slot] != 0) continue;
                warned = true;
                const std::size_t at = headerOffset + 4 + i;
                contents_.warnings.push_back(
                    {at, Cat(name, " uses palette slot ", int{slot}, " at offset ", at,
                             ", which is free (0) in the palette of ", EntryName(entryIndex))});
            }
        }
        frame.byteSize = record.Offset() - frame.offset;
        return true;
    }

    std::span<const std::uint8_t> file_;
    PatchContents contents_;
    std::string limit_;  // what ends the cursor being read, when it is not the file's end
};

}  // namespace

PatchContents ReadPatch(std::span<const std::uint8_t> file) {
    return Parser(file).Run();
}

std::size_t OpaquePixelCount(const PatchFrame& frame) {
    std::size_t count = 0;
    for (const PatchRun& run : frame.runs) count += run.indices.size();
    return count;
}

std::size_t UsedPaletteSlots(const Palette& palette) {
    std::size_t used = 0;
    for (std::uint16_t slot : palette) used += slot != 0 ? 1 : 0;
    return used;
}

}  // namespace quenfrel
