// Open Patch and Save Project: the project read from a patch or a manifest,
// and written as a manifest.
#include "ui/ProjectFiles.h"

#include <cwctype>
#include <filesystem>
#include <fstream>

#include "base/ProblemText.h"
#include "base/Utf8Path.h"
#include "framework/CFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "framework/WideText.h"
#include "patch/PatchReader.h"
#include "picture/BmpEncoder.h"
#include "pipeline/FrameDecoding.h"
#include "project/Manifest.h"
#include "project/ManifestWriter.h"
#include "render/FrameCanvas.h"
#include "ui/DeviceContextPixels.h"
#include "ui/FramePictures.h"
#include "ui/MainDlg.h"
#include "ui/Messages.h"
#include "ui/PatchTarget.h"
#include "ui/WholeFile.h"

using quenfrel::FrameInfo;

namespace {

// The dot is part of the result and case is folded, so "Walk.UOP" gives L".uop"; a name without an
// extension gives an empty string.
std::wstring LowerExtension(const std::wstring& path) {
    std::wstring extension = std::filesystem::path(path).extension().wstring();
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

std::string Ansi(const std::wstring& text) {
    return AnsiFromWide(text).str();
}

// Goes through wide text, since the project keeps its names and messages in the window's code page
// while the manifest is UTF-8.
std::string AnsiFromUtf8(const std::string& text) {
    return AnsiFromWide(WideFromUtf8(text)).str();
}

std::string Utf8FromAnsi(const std::string& text) {
    return Utf8FromWide(WideFromAnsi(text));
}

// The pixels of the patch's frame that lie outside its own width x height,
// where the window's picture of it can't hold them.
std::size_t PixelsOutside(const quenfrel::PatchFrame& frame) {
    // Run offsets count from the frame's center, and right and bottom are exclusive: a 40 x 60
    // frame with center (20, 5) holds x offsets -20 to 19 and y offsets -65 to -6.
    const int left = -frame.centerX, right = frame.width - frame.centerX;
    const int top = -frame.centerY - frame.height, bottom = -frame.centerY;
    std::size_t outside = 0;
    for (const quenfrel::PatchRun& run : frame.runs) {
        if (run.yOffset < top || run.yOffset >= bottom) {
            outside += run.length;
            continue;
        }
        const int first = run.xOffset, last = run.xOffset + static_cast<int>(run.length);
        // The overlap of the run with the frame's columns, held at 0 for a run wholly to one side.
        // With columns -20 to 19, a run of 10 pixels from x offset 15 ends at 25, so 5 are inside
        // and 5 outside.
        const int inside = std::max(0, std::min(last, right) - std::max(first, left));
        outside += run.length - static_cast<std::size_t>(inside);
    }
    return outside;
}

// The frame's picture: its runs in their palette's colours, the rest white.
bool DrawPatchFrame(const quenfrel::PatchFrame& frame,
                    const quenfrel::render::DrawnPalette& colours, FrameItem& item) {
    // A frame without area counts as drawn and gets no bitmap here, so it doesn't stop the patch
    // from opening; PixelsOutside then counts all the pixels of its runs.
    if (frame.width <= 0 || frame.height <= 0) return true;  // nothing to hold
    std::uint32_t* bits = nullptr;
    HBITMAP bitmap = CreatePictureBitmap(frame.width, frame.height, bits);
    if (!bitmap) return false;
    // The item owns the bitmap from here on, so its destructor frees it if a later step fails.
    item.hBitmap = bitmap;
    const quenfrel::render::FrameRows rows(frame);
    std::vector<quenfrel::picture::Rgba> row(static_cast<std::size_t>(frame.width));
    for (int y = 0; y < frame.height; ++y) {
        // One buffer serves all rows: without the clearing, pixels of the row above would show
        // through the gaps between runs.
        std::fill(row.begin(), row.end(), quenfrel::picture::Rgba{});
        // Row y has the y offset y - centerY - height.
        quenfrel::render::DrawRunsOnRow(rows, colours, y - frame.centerY - frame.height,
                                        -frame.centerX, row);
        std::uint32_t* out = bits + static_cast<std::size_t>(y) * frame.width;
        // Packed as 0xAARRGGBB with alpha full, so red 255, green 128, blue 0 becomes 0xFFFF8000;
        // a pixel that no run covered has alpha 0 and turns white.
        for (const quenfrel::picture::Rgba& pixel : row)
            *out++ = pixel.a ? 0xFF000000 | std::uint32_t{pixel.r} << 16 | pixel.g << 8 | pixel.b
                             : 0xFFFFFFFF;
    }
    ::GdiFlush();
    return true;
}

}  // namespace

bool IsProjectFile(const std::wstring& path) {
    const std::wstring extension = LowerExtension(path);
    return extension == L".uop" || extension == L".json";
}

// A ".json" name settles it before the file is opened, so a manifest isn't taken for a patch
// whatever its first bytes are.
bool IsPatchFile(const std::wstring& path) {
    const std::wstring extension = LowerExtension(path);
    if (extension == L".json") return false;
    char head[3] = {};
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    in.read(head, sizeof head);
    // A file that is missing or shorter than three bytes fails the count, and its name decides. A
    // missing "a.uop" still counts as a patch, and ReadPatchFile then reports that it can't be
    // read.
    return (in.gcount() == 3 && head[0] == 'U' && head[1] == 'O' && head[2] == 'P') ||
           extension == L".uop";
}

void CMainDlg::OnOpenPatch() {
    StopPlaying();
    if (!ConfirmDiscard()) return;
    CFileDialog dialog(TRUE, "uop", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       kFilterPatchesAndProjects);
    if (dialog.DoModal() != IDOK) return;
    OpenProjectFile(WideFromAnsi(dialog.GetPathName().str()));
}

// Reads the whole file into a staged project first and replaces the open one only when that
// succeeded, so a file that fails halfway leaves the tree as it was. The staged frames own their
// bitmaps and free them on the way out.
bool CMainDlg::OpenProjectFile(const std::wstring& path) {
    std::vector<StagedAnimation> project;
    std::string error, note;
    bool read = false;
    {
        // The inner block ends the wait cursor before a message box can appear.
        CWaitCursor wait;
        read = IsPatchFile(path) ? ReadPatchFile(path, project, error, note)
                                 : ReadManifestFile(path, project, error);
    }
    if (!read) {
        AfxMessageBox((kMsgCannotOpen + Ansi(path) + ":\n" + error).c_str(), MB_OK);
        return false;
    }
    ReplaceProject(std::move(project));
    // The note reports pixels left out, which doesn't stop the opening; the project is already in
    // the tree when it is shown.
    if (!note.empty()) AfxMessageBox((Ansi(path) + ":\n" + note).c_str(), MB_OK);
    return true;
}

// On false, error is set and project may hold the entries read so far, so the caller must drop it.
// The note is filled only on success.
bool CMainDlg::ReadPatchFile(const std::wstring& path, std::vector<StagedAnimation>& project,
                             std::string& error, std::string& note) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        error = "the file cannot be read";
        return false;
    }
    quenfrel::PatchContents contents;
    // Only PatchTooLarge becomes an error text here; other exceptions pass on to the caller.
    try {
        contents = quenfrel::ReadPatch(std::span<const std::uint8_t>(bytes));
    } catch (const quenfrel::PatchTooLarge& failure) {
        error = failure.what();
        return false;
    }
    if (!contents.valid()) {
        error = quenfrel::base::ProblemText(*contents.problem);
        return false;
    }
    std::size_t outside = 0;
    for (std::size_t e = 0; e < contents.entries.size(); ++e) {
        const quenfrel::PatchEntry& entry = contents.entries[e];
        StagedAnimation& animation = project.emplace_back();
        // Entries and frames are named by their position, counted from 1, and the error below uses
        // the same numbers.
        animation.name = "Entry " + std::to_string(e + 1);
        animation.blockNumber = entry.blockNumber;
        // Kept beside the drawn frames because the bitmaps hold colours but not palette slots;
        // ReplaceProject hands it on to the animation's record.
        animation.palette = entry.palette;
        const quenfrel::render::DrawnPalette colours(entry.palette);
        for (std::size_t f = 0; f < entry.frames.size(); ++f) {
            const quenfrel::PatchFrame& frame = entry.frames[f];
            auto item = std::make_unique<FrameItem>();
            item->centerX = frame.centerX;
            item->centerY = frame.centerY;
            item->width = frame.width;
            item->height = frame.height;
            // One frame whose bitmap can't be created fails the whole patch, rather than opening a
            // project with a frame missing.
            if (!DrawPatchFrame(frame, colours, *item)) {
                error = "entry " + std::to_string(e + 1) + " frame " + std::to_string(f + 1) +
                        ": its picture of " + std::to_string(frame.width) + " x " +
                        std::to_string(frame.height) + " pixels is too large to hold";
                return false;
            }
            outside += PixelsOutside(frame);
            animation.frames.push_back({std::move(item), "Frame " + std::to_string(f + 1)});
        }
    }
    if (outside > 0)
        note += std::to_string(outside) +
                " pixels lie outside their frames' pictures and were left out.\n";
    if (!contents.warnings.empty())
        note += std::to_string(contents.warnings.size()) +
                " frames use free palette slots; those pixels were left out.\n";
    return true;
}

// Each frame's picture is loaded here, so a single missing or undecodable file fails the whole
// manifest. As with ReadPatchFile, project may be partly filled on false.
bool CMainDlg::ReadManifestFile(const std::wstring& path, std::vector<StagedAnimation>& project,
                                std::string& error) {
    std::vector<std::uint8_t> text;
    if (!ReadWholeFile(path, text)) {
        error = "the file cannot be read";
        return false;
    }
    // The folder goes to the parser along with the text because SaveProject writes frame paths
    // relative to it where it can.
    const std::filesystem::path manifestPath(path);
    quenfrel::project::ParsedManifest manifest = quenfrel::project::ParseManifest(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
        quenfrel::base::Utf8FromPath(manifestPath), manifestPath.parent_path());
    if (!manifest.ok()) {
        error = AnsiFromUtf8(manifest.error);
        return false;
    }
    for (quenfrel::pipeline::AnimationSource& source : manifest.animations) {
        StagedAnimation& animation = project.emplace_back();
        animation.name = AnsiFromUtf8(source.name);
        animation.blockNumber = source.blockNumber;
        for (quenfrel::pipeline::FrameSource& frame : source.frames) {
            // The animation's center or anchor is that of each frame without one.
            if (!frame.center && !frame.anchor) {
                // Both are taken over together, and only when the frame has neither, so a frame's
                // own anchor is not joined by the animation's center.
                frame.center = source.center;
                frame.anchor = source.anchor;
            }
            const std::filesystem::path file = quenfrel::base::PathFromUtf8(frame.path);
            FramePicture picture = LoadFramePicture(file.wstring());
            if (!picture.ok()) {
                error = AnsiFromUtf8(frame.path + ": " + picture.error);
                return false;
            }
            // Works out the record from the picture's size and the frame's center or anchor; the
            // size has to be known first, which is why the picture is loaded before this.
            const FrameInfo placed =
                quenfrel::pipeline::FrameOfPicture(picture.width, picture.height, frame);
            auto item = std::make_unique<FrameItem>();
            // The bitmap passes to the item, which deletes it.
            item->hBitmap = picture.bitmap;
            item->width = placed.width;
            item->height = placed.height;
            item->centerX = placed.centerX;
            item->centerY = placed.centerY;
            // With its file recorded, WriteFramePictures skips this frame and SaveProject refers
            // to the picture where it lies.
            item->file = file.wstring();
            animation.frames.push_back({std::move(item), Ansi(file.filename().wstring())});
        }
    }
    return true;
}

void CMainDlg::ReplaceProject(std::vector<StagedAnimation> project) {
    ClearProject();
    HTREEITEM first = nullptr;
    for (StagedAnimation& animation : project) {
        HTREEITEM item = AppendAnimation(std::move(animation.name), animation.blockNumber);
        // Relies on AppendAnimation having put the new record at the end of m_animations. For an
        // animation from a manifest the palette is empty.
        m_animations.back()->openedPalette = animation.palette;
        if (!first) first = item;
        for (StagedFrame& frame : animation.frames)
            AppendFrame(item, std::move(frame.frame), frame.text);
        m_tree.Expand(item, TVE_EXPAND);
    }
    // Set after the items are in the tree, as the project now matches what was read.
    m_modified = false;
    if (first)
        m_tree.SelectItem(first);
    else
        ShowSelection();
}

void CMainDlg::OnSaveProject() {
    StopPlaying();
    SaveProject();
}

// Returns false when the user cancels or the target can't be opened, true once the manifest is in
// place. Failures after the opening, of a frame picture or of the manifest itself, leave as
// CFileException.
bool CMainDlg::SaveProject() {
    CFileDialog dialog(FALSE, "json", "project", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                       kFilterProjects);
    if (dialog.DoModal() != IDOK) return false;
    PatchTarget target(dialog.GetPathName());
    // Opened before any frame picture is written, so an unwritable target is found while nothing
    // has been added to its folder.
    if (!target.Open()) {
        AfxMessageBox(
            (kMsgCannotSave + target.Path().str() + ": the file can't be written.").c_str(), MB_OK);
        return false;
    }
    // Taken from the target after Open, when its path is the full one; the frames folder and the
    // relative paths below are worked out from it.
    const std::wstring manifest = WideFromAnsi(target.Path().str());
    CWaitCursor wait;
    // Has to come before the loop below: it gives a file to each frame that has none, and the loop
    // writes that file's path.
    WriteFramePictures(manifest);

    // Frame files relative to the manifest's folder, where they can be.
    const std::filesystem::path folder = std::filesystem::path(manifest).parent_path();
    std::vector<quenfrel::pipeline::AnimationSource> animations;
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item)) {
        // The item data holds a pointer to the AnimInfo part, so it is cast back to that type
        // first and then down to AnimationItem; the frames below do the same through FrameInfo.
        const auto* record = static_cast<const AnimationItem*>(
            reinterpret_cast<quenfrel::AnimInfo*>(m_tree.GetItemData(item)));
        quenfrel::pipeline::AnimationSource& animation = animations.emplace_back();
        animation.name = Utf8FromAnsi(record->name);
        animation.blockNumber = record->blockNumber;
        for (HTREEITEM child = m_tree.GetChildItem(item); child;
             child = m_tree.GetNextSiblingItem(child)) {
            const auto* frame = static_cast<const FrameItem*>(
                reinterpret_cast<FrameInfo*>(m_tree.GetItemData(child)));
            const std::filesystem::path file(frame->file);
            // For a manifest in C:\work, C:\work\project-frames\1-1.bmp becomes
            // project-frames/1-1.bmp. A file on another drive has no relative form: the result is
            // empty and the full path is used.
            std::filesystem::path shown = file.lexically_relative(folder);
            if (shown.empty()) shown = file;
            const std::u8string generic = shown.generic_u8string();
            quenfrel::pipeline::FrameSource& source = animation.frames.emplace_back();
            source.path.assign(generic.begin(), generic.end());
            // The center is written as numbers even if the frame was placed by an anchor when it
            // was opened.
            source.center = quenfrel::pipeline::FrameCenter{frame->centerX, frame->centerY};
        }
    }
    const std::string text = quenfrel::project::ManifestText(animations);
    // If writing or committing throws, the target's destructor removes the temporary file, an
    // existing manifest stays as it was and m_modified keeps its value.
    target.Write(text.data(), text.size());
    target.Commit();
    m_modified = false;
    return true;
}

// Writes a BMP for each frame that has no file of its own, in a folder named after the manifest:
// C:\work\project.json gives C:\work\project-frames. Frames that came from picture files are left
// alone.
void CMainDlg::WriteFramePictures(const std::wstring& manifest) {
    const std::filesystem::path path(manifest);
    const std::filesystem::path folder = path.parent_path() / (path.stem().wstring() + L"-frames");
    DeviceContextBitmaps bitmaps(m_hWnd);
    int animationNumber = 0;
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item)) {
        ++animationNumber;
        int frameNumber = 0;
        for (HTREEITEM child = m_tree.GetChildItem(item); child;
             child = m_tree.GetNextSiblingItem(child)) {
            // Counted before the test for a file, so the number is the frame's position: the third
            // frame of the second animation is written as 2-3.bmp even if the first two have
            // files.
            ++frameNumber;
            auto* frame =
                static_cast<FrameItem*>(reinterpret_cast<FrameInfo*>(m_tree.GetItemData(child)));
            if (!frame->file.empty()) continue;
            quenfrel::picture::Image image;
            // A negative size is taken as 0; otherwise its conversion to size_t below would ask
            // for an enormous buffer.
            image.width = std::max<int>(frame->width, 0);
            image.height = std::max<int>(frame->height, 0);
            image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), 0xFFFFFF);
            std::string problem;
            if (std::unique_ptr<quenfrel::PixelReader> reader = bitmaps.Open(*frame, problem)) {
                for (int y = 0; y < image.height; ++y) {
                    const std::span<const std::uint32_t> row = reader->Row(y);
                    std::copy_n(row.begin(), image.width,
                                image.pixels.begin() + std::ptrdiff_t(y) * image.width);
                }
            }
            // Done inside the loop, so the folder is made only when some frame needs a picture. A
            // failure is rethrown as CFileException, the type PatchTarget's failures also have.
            try {
                quenfrel::base::MakeOwnFolder(folder, false);
            } catch (const quenfrel::base::FileFailure& failure) {
                ThrowFileException(failure, Ansi(folder.wstring()).c_str());
            }
            const std::filesystem::path file = folder / (std::to_wstring(animationNumber) + L"-" +
                                                         std::to_wstring(frameNumber) + L".bmp");
            PatchTarget picture(Ansi(file.wstring()).c_str());
            if (!picture.Open())
                throw CFileException(CFileException::accessDenied, -1, Ansi(file.wstring()));
            const std::vector<std::uint8_t> bmp = quenfrel::picture::EncodeBmp24(image);
            picture.Write(bmp.data(), bmp.size());
            picture.Commit();
            // Recorded only after the commit, so a frame whose picture failed has no file and is
            // written at the next save. Frames done before the failure keep theirs.
            frame->file = file.wstring();
        }
    }
}
