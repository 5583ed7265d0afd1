// The patch writer's output in the window: a CFile. A failed write leaves as
// the CFileException that CFile throws, which the framework reports.
#pragma once

#include <algorithm>
#include <climits>

#include "framework/CFile.h"
#include "patch/ByteSink.h"

class CFileSink : public quenfrel::ByteSink {
public:
    explicit CFileSink(CFile& file) : file_(file) {}

    void Write(const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const char*>(buffer);
        while (count > 0) {
            const auto chunk = static_cast<UINT>(std::min<std::size_t>(count, UINT_MAX / 2));
            file_.Write(bytes, chunk);
            bytes += chunk;
            count -= chunk;
        }
    }

private:
    CFile& file_;
};
