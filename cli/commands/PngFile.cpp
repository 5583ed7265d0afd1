#include "cli/commands/PngFile.h"

#include <algorithm>
#include <vector>

#include "cli/system/OutputFileSink.h"
#include "picture/PngWriter.h"

namespace quenfrel::cli {

namespace {

// Gathers the small writes of the encoder into large ones.
class BufferedSink : public ByteSink {
public:
    explicit BufferedSink(ByteSink& file) : file_(file) { buffer_.reserve(kSize); }
    void Write(const void* buffer, std::size_t count) override {
        if (buffer_.size() + count > kSize) Flush();
        if (count >= kSize) {
            file_.Write(buffer, count);
            return;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
    void Flush() {
        if (!buffer_.empty()) file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    static constexpr std::size_t kSize = std::size_t{1} << 17;
    ByteSink& file_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

std::string WritePngFile(const std::string& path, const render::RowPicture& picture) {
    try {
        OutputFileSink file(path, TargetRule::OwnFile);
        BufferedSink sink(file);
        picture::PngWriter png(sink, picture.Width(), picture.Height());
        std::vector<picture::Rgba> row(static_cast<std::size_t>(picture.Width()));
        for (int y = 0; y < picture.Height(); ++y) {
            std::fill(row.begin(), row.end(), picture::Rgba{});
            picture.DrawRow(y, row);
            png.Row(row);
        }
        png.Finish();
        sink.Flush();
        file.Commit();
        return {};
    } catch (const WriteError& error) {
        return error.what();
    }
}

}  // namespace quenfrel::cli
