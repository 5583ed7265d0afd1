// A manifest: a JSON file that lists a build's animations, in order, each with
// its name, block number and frames:
//
//   {"animations": [{"name": "Walk", "block": 12,
//                    "frames": [{"file": "walk/1.bmp", "center": {"x": 6, "y": 0}},
//                               {"file": "walk/2.bmp"}]}]}
//
// A frame's file (a .bmp or a .png) is relative to the manifest's folder;
// without "center" it takes the default center of its picture. A frame or an
// animation may give "anchor" instead ("bottom-center", "50%,0%"; see
// Anchors.h), never both; an animation's "center" or "anchor" is that of each
// of its frames that gives none. "frames" may also name a folder ("walk/"),
// whose .bmp and .png files are the frames in natural order. Every key is
// required except "center" and "anchor", and no other keys are taken.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/Sources.h"
#include "project/TextPosition.h"

namespace quenfrel::project {

// Where a manifest names each frame's file, as a message about the file
// starts: "walk.json:3:5: animations[0].frames[1].file: ". A line and a
// column a frame are kept; the message is made only when one is told.
struct FramePlaces {
    std::string shownName;
    std::vector<TextPosition> files;      // per frame in project order
    std::vector<std::size_t> firstAfter;  // per animation, the frame after its last
    std::vector<bool> fromFolder;         // per animation, whether "frames" named a folder

    // The place of the frame at `frame` in project order.
    std::string operator()(std::size_t frame) const;
};

struct ParsedManifest {
    std::vector<pipeline::AnimationSource> animations;
    // "FILE:LINE:COLUMN: what is wrong" for the first problem; empty when fine.
    std::string error;
    // Kept when the frames' files were checked.
    FramePlaces places;
    bool ok() const { return error.empty(); }
};

// Looks at the files of a manifest's frames: `LookAt` is given those of
// `animations` in project order, which stay as they are until `FirstProblem`
// returns; `FirstProblem` looks at them (or waits for the looks begun) and
// tells the first file that can't be read, as a message that starts with the
// frame's place, `placeOf(index)`, or empty.
class FrameFileCheck {
public:
    virtual ~FrameFileCheck() = default;
    virtual void LookAt(const std::vector<pipeline::AnimationSource>& animations) = 0;
    virtual std::string FirstProblem(
        const std::function<std::string(std::size_t frame)>& placeOf) = 0;
};

// Reads a manifest's text; `shownName` starts its messages and `folder` is where
// its frame files are. With `checkFiles` (the build's check; a reader of names
// alone gives none), a problem of the text is told only once the files named
// before it were looked at: one of them that can't be read is told first, as
// the text is read in order. The files of a text without a problem are left
// to the caller, who may start its work while they are looked at (see
// TellFileProblem); its `places` are kept for that.
ParsedManifest ParseManifest(std::string_view text, const std::string& shownName,
                             const std::filesystem::path& folder,
                             FrameFileCheck* checkFiles = nullptr);

// The first of the frame files that `checkFiles` looks at that can't be read,
// as the manifest's error ("walk.json:3:5: animations[0].frames[1].file:
// walk/2.bmp: no such file"), once its looks have ended; empty when every
// file can be.
std::string TellFileProblem(FrameFileCheck& checkFiles, const FramePlaces& places);

}  // namespace quenfrel::project
