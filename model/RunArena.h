// A frame's run list made in one block of memory, its arena: the nodes and,
// behind them, every run's index buffer at its exact length. One allocation a
// frame in place of two a run; the list keeps its shape, and lets the block go
// with its first node.
#pragma once

#include <cstdint>
#include <span>

#include "model/Records.h"

namespace quenfrel {

// The list of runs with these headers and lengths, in order, and its
// terminator. Each run's buffer holds the next `length` bytes of `indices`, or
// zeros when `indices` is empty.
RunList MakeRunList(std::span<const std::uint32_t> headers, std::span<const std::uint32_t> lengths,
                    std::span<const std::uint8_t> indices);

}  // namespace quenfrel
