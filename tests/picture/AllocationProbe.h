// Records the largest single allocation made while a probe is alive, so a test
// can show that a refused file's claimed size was never allocated.
#pragma once

#include <cstddef>

namespace quenfrel::test {

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    std::size_t Largest() const;
};

}  // namespace quenfrel::test
