// The order in which people number their frames: runs of digits compare by
// their value, so "frame2" comes before "frame10", and letters compare without
// regard to case. Names that this leaves equal ("a01" and "a1", "A1" and "a1")
// fall back to comparing their bytes, so any two different names have one order.
#pragma once

#include <string_view>

namespace quenfrel::project {

bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace quenfrel::project
