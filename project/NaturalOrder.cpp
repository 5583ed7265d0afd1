/*
 * Orders names as a person would, with numbers by value and ASCII letters regardless of case, so
 * "walk2" comes before "Walk10". A first pass compares that way, and plain byte order settles its
 * ties.
 */
#include "project/NaturalOrder.h"

#include <cstddef>

namespace quenfrel::project {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

unsigned char Folded(char c) {
    // Unsigned, so that bytes above 127 sort after ASCII whether or not char is signed.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Negative, zero or positive as `a` comes before, ties with or comes after `b`.
// Digit runs are compared as text of their significant digits, so any length works.
int CompareNaturally(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            const std::string_view digitsA = a.substr(i, endA - i);
            const std::string_view digitsB = b.substr(j, endB - j);
            // Without leading zeros, the longer run is the larger number: "10" beats "9". A run of
            // zeros alone is left empty and so is the smallest.
            if (digitsA.size() != digitsB.size()) return digitsA.size() < digitsB.size() ? -1 : 1;
            if (const int order = digitsA.compare(digitsB); order != 0) return order;
            i = endA;
            j = endB;
            continue;
        }
        const unsigned char ca = Folded(a[i]);
        const unsigned char cb = Folded(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    // The name that ran out first comes first: "walk" before "walk2".
    return aLeft == bLeft ? 0 : (aLeft ? 1 : -1);
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    if (const int order = CompareNaturally(a, b); order != 0) return order < 0;
    // "a01" and "a1" tie above; the bytes put "a01" first, so only identical names are equivalent.
    return a < b;
}

}  // namespace quenfrel::project
