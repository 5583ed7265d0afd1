// Bytes from a file shown in a message: nothing of them can move the terminal
// or split the message.
#include <gtest/gtest.h>

#include "base/EscapedText.h"

namespace quenfrel::base {
namespace {

TEST(EscapedText, ShowsEveryNonPrintingByteAsHexAndKeepsTheRest) {
    const struct {
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"IDAT", "IDAT"},
        {"\x1B[2J", "\\x1B[2J"},
        {"ab\ncd\r", "ab\\x0Acd\\x0D"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7F", "\\x7F"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},       // UTF-8 stays
        {"\xC3", "\\xC3"},                    // cut short
        {"\xC0\xAF", "\\xC0\\xAF"},           // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
        {"\xC2\x9B", "\\xC2\\x9B"},           // C1 control (CSI)
        {"\xFF\xFE", "\\xFF\\xFE"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapedText(c.bytes), c.shown) << c.shown;
}

}  // namespace
}  // namespace quenfrel::base
