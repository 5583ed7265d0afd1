// The animation palette lookup: each colour gets the slot where it was first
// stored; a new colour takes the first free slot; a full palette answers 0.
#pragma once

#include <cstdint>

#include "model/Records.h"

namespace quenfrel {

// `colour` must not be transparent (0x0000 would match the first free slot).
std::uint8_t FindOrAddPaletteIndex(Palette& palette, std::uint16_t colour);

}  // namespace quenfrel
