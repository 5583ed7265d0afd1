// The manifest text of a project: each animation's name, block number and
// frames, each frame's file and center as numbers, as `quenfrel build
// --manifest` reads it back. The frames' paths are written as given.
#pragma once

#include <span>
#include <string>

#include "pipeline/Sources.h"

std::string ManifestText(std::span<const quenfrel::pipeline::AnimationSource> animations);
