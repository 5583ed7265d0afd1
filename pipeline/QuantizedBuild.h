// Builds the entries of animations whose colours are fitted into their
// palettes (--quantize): a palette is chosen from all of an animation's
// frames at once, so each animation's frames are decoded together and then
// encoded in order, one animation after the other. Apart from the parallel
// build, so that its way is not slowed down by this one's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/Quantizer.h"
#include "pipeline/FrameFiles.h"
#include "pipeline/ParallelBuild.h"
#include "pipeline/Sources.h"

namespace quenfrel::pipeline {

// As BuildAnimations (see ParallelBuild.h), with the colours of each
// animation's frames fitted into its palette by `options` first.
void BuildQuantizedAnimations(const std::vector<AnimationSource>& animations,
                              const QuantizeOptions& options, const std::string& prefix,
                              FrameFiles& files,
                              const std::function<void(std::size_t, BuiltAnimation&)>& consume,
                              const std::function<void(std::size_t)>& framesDone = {});

}  // namespace quenfrel::pipeline
