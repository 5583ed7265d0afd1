// A build takes the threads asked for, up to 8 of every 9 cores.
#include "pipeline/EncodingThreads.h"

#include <gtest/gtest.h>

namespace quenfrel::pipeline {
namespace {

TEST(EncodingThreads, AsManyAsAskedUpToEightOfEveryNineCores) {
    struct Case {
        unsigned asked, cores, taken;
    };
    for (const Case& c :
         {Case{1, 1, 1}, Case{2, 1, 1}, Case{2, 2, 2}, Case{4, 4, 4}, Case{8, 8, 7}, Case{7, 8, 7},
          Case{15, 15, 13}, Case{8, 15, 8}, Case{64, 15, 13}, Case{64, 64, 57}, Case{12, 0, 12}}) {
        SCOPED_TRACE(testing::Message() << c.asked << " asked on " << c.cores << " cores");
        EXPECT_EQ(EncodingThreads(c.asked, c.cores), c.taken);
    }
}

}  // namespace
}  // namespace quenfrel::pipeline
