/*
 * Makes one animation into a GIF on the canvas it is given and writes it to the folder. Encoding
 * comes before any file is opened here, so an animation without a spare palette slot is refused
 * with no write attempted. Both failures end in a line on the error stream and false, leaving the
 * caller to decide whether to go on.
 */
#include "cli/patchfile/GifOutput.h"

#include <optional>

#include "build/Utf8Path.h"
#include "cli/patchfile/AnimationGif.h"
#include "cli/patchfile/ExtractCommand.h"

namespace quenfrel::cli {

bool WriteEntryGif(const PatchEntry& entry, std::size_t e, std::size_t entries,
                   const CommonCanvas& canvas, const std::filesystem::path& folder, int fps,
                   const std::string& prefix, std::ostream& out, std::ostream& err) {
    const std::string path = Utf8FromPath(folder / AnimationGifName(e, entries, entry.blockNumber));
    const std::optional<GifPicture> gif = AnimationGif(entry, canvas, fps);
    if (!gif) {
        err << prefix << path << ": not written, the animation uses all 256 palette slots and "
            << "a GIF needs one of them for transparency\n";
        return false;
    }
    if (const std::string problem = WriteGifFile(path, *gif); !problem.empty()) {
        err << prefix << problem << '\n';
        return false;
    }
    // The delay is told from the GIF rather than from fps, as GIF counts time in hundredths of a
    // second: a delay of 7 is printed as 70 ms.
    out << "wrote " << path << ": " << entry.frames.size()
        << (entry.frames.size() == 1 ? " frame, " : " frames, ") << canvas.width << "x"
        << canvas.height << ", center at (" << canvas.centerColumn << ", " << canvas.centerRow
        << "), each frame " << 10 * gif->delayCentiseconds << " ms\n";
    return true;
}

}  // namespace quenfrel::cli
