// A frame's turn in a build, on any thread: its picture decoded (only the part
// that a run header can place), its center set, and its pixels encoded as far
// as they go. Before the frame's turn in its animation has come that is its
// runs and its own colours (to be given palette slots in order later); once it
// has come, its record in the patch, encoded into the animation's palette.
// Either way the pixels are let go before it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "base/Problem.h"
#include "model/FrameColours.h"
#include "model/PaletteIndex.h"
#include "model/Records.h"
#include "pipeline/FrameFiles.h"
#include "pipeline/Sources.h"

namespace quenfrel::pipeline {

struct PreparedFrame {
    FrameInfo frame;
    FrameColours colours;
    std::string messages;                // the encoder's reports, one line each
    std::optional<base::Problem> error;  // the file can't be read: the other fields are empty
    bool assigned = false;               // encoded into the palette already; `colours` is empty
    std::size_t lost = 0;              // when assigned: pixels whose colour found the palette full
    std::exception_ptr failure;        // preparing failed otherwise (memory)
    std::vector<std::uint8_t> record;  // when assigned: the frame's record in the patch
};

// How a frame's file is read and encoded.
struct Preparation {
    FrameFiles& files;
    const std::string& prefix;  // starts each message line, before the frame's path
};

// The frame's runs and own colours, before its turn.
PreparedFrame PrepareFrame(const FrameSource& source, const Preparation& preparation);

// The frame's record, encoded into the palette that `index` indexes, when its
// turn has come.
PreparedFrame PrepareFrameInTurn(const FrameSource& source, const Preparation& preparation,
                                 PaletteIndex& index);

}  // namespace quenfrel::pipeline
