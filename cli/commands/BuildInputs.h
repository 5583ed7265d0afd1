// Turns the arguments of `quenfrel build` into the plain list of animations and
// frame files the build writes: reads the manifest into the animations, and
// puts each frame argument that names a folder's frames in its place.
#pragma once

#include <string>

#include "cli/commands/BuildArguments.h"

namespace quenfrel::cli {

// Empty when fine; otherwise one sentence naming the manifest's place, the
// folder or the argument at fault.
std::string ResolveBuildInputs(BuildArguments& arguments);

}  // namespace quenfrel::cli
