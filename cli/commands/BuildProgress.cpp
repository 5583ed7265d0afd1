#include "cli/commands/BuildProgress.h"

#include <string>

#include "cli/Command.h"

namespace quenfrel::cli {

BuildProgress::BuildProgress(std::ostream& err, bool shown, std::size_t totalFrames)
    : err_(err), shown_(shown), total_(totalFrames) {}

void BuildProgress::FrameDone() {
    ++done_;
    if (!shown_) return;
    const std::string line = CommandPrefix("build") + std::to_string(done_) + " of " +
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
