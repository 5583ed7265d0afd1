// CMainDlg: the main window. Its tree holds the project (animations with their
// AnimInfo, frames with their FrameInfo, as item data); its preview shows the
// selected frame with the frame's center on PreviewAnchor, where the crosshair
// crosses, over the frame before it when "Onion skin" is checked, or plays the
// selected animation; its commands build the project, open a patch or a
// project file, save the project and write it as a patch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteSink.h"
#include "framework/CDialog.h"
#include "framework/CFile.h"
#include "framework/CStatic.h"
#include "framework/CTreeCtrl.h"
#include "model/Project.h"
#include "patch/PatchWriter.h"
#include "ui/ProjectItems.h"
#include "ui/WritingSummary.h"

// Where the shown frame's center lies, in pixels of the client area.
inline constexpr POINT PreviewAnchor = {281, 211};

// How fast Play shows the frames.
inline constexpr UINT kPlayIntervalMs = 100;

// Where the minimised window draws its icon: centred in the client area,
// rounding halves up and dividing toward zero.
POINT MinimizedIconOrigin(const RECT& client, int iconWidth, int iconHeight);

class CMainDlg : public CDialog {
public:
    explicit CMainDlg(CWnd* parent = nullptr);
    ~CMainDlg() override;

    // Moves and sizes the preview so that the frame's center lies on PreviewAnchor.
    void PlacePreview(const quenfrel::FrameInfo& frame, BOOL repaintNow);
    // Shows the frame's center in the two labels.
    void UpdateCenterLabels(const quenfrel::FrameInfo& frame);

    // Create Patch's steps: the whole tree, read from the tree as it is written,
    // and one frame. The encoder's reports go to the summary shown once the
    // patch is written.
    void WritePatch(quenfrel::base::ByteSink& out);
    void EncodeFrame(quenfrel::FrameInfo& frame, quenfrel::Palette& palette);
    static std::int32_t EncodedFrameSize(const quenfrel::FrameInfo& frame);

    // Adds the pictures to the animation (or to the animation of the frame),
    // in natural order of their names, and selects the last one added; names
    // those that can't be read in one message.
    void AddFrames(HTREEITEM target, std::vector<std::wstring> paths);
    // Replaces the project by the patch's or the project file's; a file that
    // can't be read is named in a message and the project stays as it was.
    bool OpenProjectFile(const std::wstring& path);
    // Writes the project as a manifest; false when nothing was written.
    bool SaveProject();
    // Whether the project changed since it was opened or saved.
    bool IsModified() const { return m_modified; }

    CTreeCtrl m_tree;
    CStatic m_preview;
    CString m_strCenterX = "Center X: 0";
    CString m_strCenterY = "Center Y: 0";
    HICON m_hIcon;

protected:
    const MessageMap& GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnAddImage();
    void OnSelchangedTree(NMHDR* notification, LRESULT* result);
    void OnCreatePatch();
    void OnNudgeLeft();
    void OnNudgeRight();
    void OnNudgeUp();
    void OnNudgeDown();
    void OnAddAnimation();
    void OnOpenPatch();
    void OnSaveProject();
    void OnOnionSkin();
    void OnPlay();
    void OnTimer(UINT_PTR id);
    void OnDropFiles(HDROP drop);
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    // The selected item when it is a frame (its parent has no parent), else null.
    quenfrel::FrameInfo* SelectedFrame() const;
    // The selected animation, or the animation of the selected frame; null when
    // nothing is selected.
    HTREEITEM SelectedAnimation() const;
    void NudgeSelected(int dx, int dy);
    // Shows the selection: the selected frame (with the frame before it under
    // it when the onion skin is on), or nothing.
    void ShowSelection();
    void ShowFrame(HTREEITEM item, BOOL repaintNow);
    // Shows `bitmap` with the offset (0, 0) of its box on PreviewAnchor.
    void ShowComposite(HBITMAP bitmap, const RECT& box, BOOL repaintNow);
    void ReleaseComposite();
    void StopPlaying();
    // Takes the selected frame or animation out (an animation after asking).
    void DeleteSelected();
    void DeleteFrameRecord(const quenfrel::FrameInfo* frame);
    // Empties the project.
    void ClearProject();
    // The animation's frames change: it is written afresh from now on.
    void Edited(HTREEITEM animation);
    // An animation opened from a patch and not edited since starts its write
    // with the patch's palette.
    void StartPalette(quenfrel::Palette& palette) const;
    // Asks whether to save a changed project first; false when the user cancels.
    bool ConfirmDiscard();
    HTREEITEM AppendAnimation(std::string name, std::int32_t blockNumber);
    HTREEITEM AppendFrame(HTREEITEM animation, std::unique_ptr<FrameItem> frame,
                          const std::string& text);
    // Read a file into a project; false with `error` saying why.
    bool ReadPatchFile(const std::wstring& path, std::vector<StagedAnimation>& project,
                       std::string& error, std::string& note);
    bool ReadManifestFile(const std::wstring& path, std::vector<StagedAnimation>& project,
                          std::string& error);
    void ReplaceProject(std::vector<StagedAnimation> project);
    // Writes the pictures of frames that have no file (those from a patch)
    // beside the manifest, and gives them those files.
    void WriteFramePictures(const std::wstring& manifest);
    quenfrel::AnimationView AnimationFromTree(HTREEITEM animation) const;
    quenfrel::ProjectView ProjectFromTree() const;
    // Makes the summary ready for a write of the tree as it is.
    void NameFramesForSummary();

    // The records the tree's items point to; they live as long as this window object.
    std::vector<std::unique_ptr<AnimationItem>> m_animations;
    std::vector<std::unique_ptr<FrameItem>> m_frames;
    WritingSummary m_writingSummary;
    bool m_modified = false;
    // The onion skin's picture while the preview shows it; the window's to delete.
    HBITMAP m_composite = nullptr;
    // While Play runs: the animation and the frame shown last.
    HTREEITEM m_playing = nullptr;
    HTREEITEM m_playFrame = nullptr;
};
