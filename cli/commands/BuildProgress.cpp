#include "cli/commands/BuildProgress.h"

#include <string>

#include "cli/Command.h"

namespace quenfrel::cli {

BuildProgress::BuildProgress(std::ostream& err, bool shown, std::size_t totalFrames)
    : err_(err), shown_(shown), total_(totalFrames) {}

void BuildProgress::FrameDone() {
    // The first encoded frame's line is shorter than the counting's last.
    if (++done_ == 1) Erase();
    Draw("", done_);
}

void BuildProgress::FrameCounted() {
    Draw("counting colours, ", ++counted_);
}

void BuildProgress::Draw(const char* stage, std::size_t done) {
    if (!shown_) return;
    const std::string line = CommandPrefix("build") + stage + std::to_string(done) + " of " +
                             std::to_string(total_) + " frames";
    // A carriage return and spaces rather than terminal escapes: every console takes them.
    err_ << '\r' << line;  // never shorter than the line it covers
    err_.flush();
    drawn_ = line.size();
}

void BuildProgress::Erase() {
    if (drawn_ == 0) return;
    err_ << '\r' << std::string(drawn_, ' ') << '\r';
    err_.flush();
    drawn_ = 0;
}

}  // namespace quenfrel::cli
