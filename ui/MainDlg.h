// CMainDlg: the main window. Its tree holds the project (animations with their
// AnimInfo, frames with their FrameInfo, as item data); its preview shows the
// selected frame with the frame's center on PreviewAnchor, where the crosshair
// crosses; its commands build the project and write it as a patch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/CDialog.h"
#include "framework/CFile.h"
#include "framework/CStatic.h"
#include "framework/CTreeCtrl.h"
#include "model/Project.h"
#include "patch/ByteSink.h"
#include "patch/PatchWriter.h"
#include "ui/WritingSummary.h"

// Where the shown frame's center lies, in pixels of the client area.
inline constexpr POINT PreviewAnchor = {281, 211};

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
    void WritePatch(quenfrel::ByteSink& out);
    void EncodeFrame(quenfrel::FrameInfo& frame, quenfrel::Palette& palette);
    static std::int32_t EncodedFrameSize(const quenfrel::FrameInfo& frame);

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

private:
    // The selected item when it is a frame (its parent has no parent), else null.
    quenfrel::FrameInfo* SelectedFrame() const;
    void NudgeSelected(int dx, int dy);
    quenfrel::AnimationView AnimationFromTree(HTREEITEM animation) const;
    quenfrel::ProjectView ProjectFromTree() const;
    // Makes the summary ready for a write of the tree as it is.
    void NameFramesForSummary();

    // The records the tree's items point to; they live as long as this window object.
    std::vector<std::unique_ptr<quenfrel::AnimInfo>> m_animations;
    std::vector<std::unique_ptr<quenfrel::FrameInfo>> m_frames;
    WritingSummary m_writingSummary;
};
