// One animation of a build encoded on one thread: its frames taken up in order,
// each frame's colours given their slots of the animation's palette as its turn
// comes, and the frames' records handed over with the palette they index.
#pragma once

#include <cstddef>

#include "pipeline/ParallelBuild.h"

namespace quenfrel::pipeline {

class Scheduler;

BuiltAnimation EncodeAnimationInTurn(Scheduler& scheduler, std::size_t animation);

}  // namespace quenfrel::pipeline
