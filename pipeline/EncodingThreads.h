// How many threads a build encodes on: as many as asked, but at most 8 of
// every 9 cores. Beside the threads that encode, the one that hands their
// records on and the one that writes them to the patch each keep a core busy
// once the encoding threads are many, about one core's worth for every 8 that
// encode; threads past that only take turns on the cores with those two. On
// the game-sized set 4 threads were the fastest on 4 cores, 7 on 8 and 13 on 15.
#pragma once

#include <algorithm>

namespace quenfrel::pipeline {

// `cores` 0 is a machine that does not tell: as many as asked.
constexpr unsigned EncodingThreads(unsigned asked, unsigned cores) {
    if (cores == 0) return asked;
    return std::min(asked, std::max(1u, (cores * 8 + 4) / 9));
}

}  // namespace quenfrel::pipeline
