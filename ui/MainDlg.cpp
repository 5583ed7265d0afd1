#include "ui/MainDlg.h"

#include "framework/CDC.h"
#include "framework/CFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "model/FrameEncoder.h"
#include "res/resource.h"
#include "ui/DeviceContextPixels.h"
#include "ui/Messages.h"
#include "ui/NewAnimDlg.h"
#include "ui/PatchTarget.h"

using quenfrel::AnimInfo;
using quenfrel::FrameInfo;

namespace {

// The writer's way to have a frame encoded: through the window.
class WindowFrameEncoding : public quenfrel::FrameEncoding {
public:
    explicit WindowFrameEncoding(CMainDlg& window) : window_(window) {}
    void EncodeFrame(FrameInfo& frame, quenfrel::Palette& palette) override {
        window_.EncodeFrame(frame, palette);
    }

private:
    CMainDlg& window_;
};

std::int16_t Wrapped(int value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

}  // namespace

POINT MinimizedIconOrigin(const RECT& client, int iconWidth, int iconHeight) {
    const int width = client.right - client.left, height = client.bottom - client.top;
    return POINT{(width - iconWidth + 1) / 2, (height - iconHeight + 1) / 2};
}

CMainDlg::CMainDlg(CWnd* parent)
    : CDialog(IDD_MAIN, parent),
      m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

CMainDlg::~CMainDlg() {
    // The window is gone; the frames' bitmaps go with their records.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    for (const auto& frame : m_frames)
        if (frame->hBitmap) ::DeleteObject(static_cast<HBITMAP>(frame->hBitmap));
}

const MessageMap& CMainDlg::GetMessageMap() const {
    static const MessageMap map = {
        Map::Message(WM_PAINT, &CMainDlg::OnPaint),
        Map::QueryDragIcon(&CMainDlg::OnQueryDragIcon),
        Map::Command(IDC_ADD_IMAGE, &CMainDlg::OnAddImage),
        Map::Notify(TVN_SELCHANGEDA, IDC_TREE, &CMainDlg::OnSelchangedTree),
        Map::Command(IDC_CREATE_PATCH, &CMainDlg::OnCreatePatch),
        Map::Command(IDC_NUDGE_LEFT, &CMainDlg::OnNudgeLeft),
        Map::Command(IDC_NUDGE_RIGHT, &CMainDlg::OnNudgeRight),
        Map::Command(IDC_NUDGE_UP, &CMainDlg::OnNudgeUp),
        Map::Command(IDC_NUDGE_DOWN, &CMainDlg::OnNudgeDown),
        Map::Command(IDC_ADD_ANIMATION, &CMainDlg::OnAddAnimation),
        Map::Command(IDC_OPEN_PATCH, &CMainDlg::OnOpenPatch),
    };
    return map;
}

void CMainDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_TREE, m_tree);
    DDX_Control(pDX, IDC_PREVIEW, m_preview);
    DDX_Text(pDX, IDC_CENTER_X, m_strCenterX);
    DDX_Text(pDX, IDC_CENTER_Y, m_strCenterY);
}

BOOL CMainDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    m_preview.SetBitmap(nullptr);
    // The crosshair is placed in pixels, so it stays on PreviewAnchor whatever
    // the dialog font makes of the other controls.
    GetDlgItem(IDC_CROSS_VERTICAL)->MoveWindow(280, 73, 20, 260, TRUE);
    GetDlgItem(IDC_CROSS_HORIZONTAL)->MoveWindow(156, 198, 260, 20, TRUE);
    return TRUE;
}

void CMainDlg::OnCancel() {
    CDialog::OnCancel();
}

void CMainDlg::OnPaint() {
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client;
    GetClientRect(&client);
    const POINT origin =
        MinimizedIconOrigin(client, ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
    dc.DrawIcon(origin.x, origin.y, m_hIcon);
}

HCURSOR CMainDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

void CMainDlg::PlacePreview(const FrameInfo& frame, BOOL repaintNow) {
    const int x = PreviewAnchor.x - int{frame.centerX};
    const int y = PreviewAnchor.y - int{frame.centerY} - int{frame.height};
    m_preview.MoveWindow(x, y, frame.width, frame.height, repaintNow);
}

void CMainDlg::UpdateCenterLabels(const FrameInfo& frame) {
    m_strCenterX.Format("Center X: %i", int{frame.centerX});
    m_strCenterY.Format("Center y: %i", int{frame.centerY});
    UpdateData(FALSE);
}

FrameInfo* CMainDlg::SelectedFrame() const {
    HTREEITEM selected = m_tree.GetSelectedItem();
    if (!selected) return nullptr;
    HTREEITEM parent = m_tree.GetParentItem(selected);
    if (!parent || m_tree.GetParentItem(parent)) return nullptr;
    return reinterpret_cast<FrameInfo*>(m_tree.GetItemData(selected));
}

void CMainDlg::OnAddAnimation() {
    CNewAnimDlg dialog;
    if (dialog.DoModal() != IDOK) return;
    CString text;
    text.Format("%s (%i)", static_cast<const char*>(dialog.GetName()), dialog.GetBlockNumber());
    HTREEITEM item = m_tree.InsertItem(text, TVI_ROOT, TVI_LAST);
    auto& anim = m_animations.emplace_back(std::make_unique<AnimInfo>());
    anim->blockNumber = dialog.GetBlockNumber();
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(anim.get()));
    m_tree.SelectItem(item);
}

void CMainDlg::OnAddImage() {
    HTREEITEM selected = m_tree.GetSelectedItem();
    if (!selected) return;
    HTREEITEM parent = m_tree.GetParentItem(selected);
    HTREEITEM target = parent ? parent : selected;

    CFileDialog dialog(TRUE, "bmp", "", 0, "Bitmap (*.bmp)|*.bmp||");
    if (dialog.DoModal() != IDOK) return;
    const CString fileName = dialog.GetFileName();
    // Loaded from the full path the dialog gave: a bare name would be looked up
    // in the current folder and could load another file of that name.
    const CString path = dialog.GetPathName();
    auto* bitmap =
        static_cast<HBITMAP>(::LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bitmap) return;

    m_preview.SetBitmap(bitmap);
    RECT size;
    m_preview.GetClientRect(&size);
    auto& frame = m_frames.emplace_back(std::make_unique<FrameInfo>());
    frame->hBitmap = bitmap;
    frame->width = Wrapped(size.right - size.left);
    frame->height = Wrapped(size.bottom - size.top);
    quenfrel::SetDefaultCenter(*frame);
    PlacePreview(*frame, FALSE);

    HTREEITEM item = m_tree.InsertItem(fileName, target, TVI_LAST);
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(frame.get()));
    m_tree.Expand(target, TVE_EXPAND);
    m_tree.SelectItem(item);
    Invalidate(TRUE);
}

void CMainDlg::OnSelchangedTree(NMHDR*, LRESULT* result) {
    *result = 0;
    if (const FrameInfo* frame = SelectedFrame()) {
        m_preview.SetBitmap(static_cast<HBITMAP>(frame->hBitmap));
        PlacePreview(*frame, FALSE);
        m_strCenterX.Format("Center X: %i", int{frame->centerX});
        m_strCenterY.Format("Center y: %i", int{frame->centerY});
    } else {
        m_preview.SetBitmap(nullptr);
    }
    Invalidate(TRUE);
    UpdateData(FALSE);
}

void CMainDlg::NudgeSelected(int dx, int dy) {
    FrameInfo* frame = SelectedFrame();
    if (!frame) return;
    frame->centerX = Wrapped(frame->centerX + dx);
    frame->centerY = Wrapped(frame->centerY + dy);
    PlacePreview(*frame, TRUE);
    UpdateCenterLabels(*frame);
}

void CMainDlg::OnNudgeLeft() {
    NudgeSelected(+1, 0);
}
void CMainDlg::OnNudgeRight() {
    NudgeSelected(-1, 0);
}
void CMainDlg::OnNudgeUp() {
    NudgeSelected(0, +1);
}
void CMainDlg::OnNudgeDown() {
    NudgeSelected(0, -1);
}

void CMainDlg::OnOpenPatch() {
    AfxMessageBox(kMsgNotImplemented, MB_OK);
}

void CMainDlg::OnCreatePatch() {
    CFileDialog dialog(FALSE, "uop", "anim", OFN_OVERWRITEPROMPT, "UO Patch Files (*.uop)|*.uop||");
    if (dialog.DoModal() != IDOK) return;
    PatchTarget target(dialog.GetPathName());
    if (!target.Open()) {
        AfxMessageBox(kMsgCannotCreateDataFile, MB_OK);
        return;
    }
    // A failed write leaves here as the file's exception, naming the target:
    // the wait cursor ends, the temporary file goes, an old patch stays as it
    // was, and the framework reports it.
    {
        BeginWaitCursor();
        struct EndWait {
            CMainDlg& window;
            ~EndWait() { window.EndWaitCursor(); }
        } endWait{*this};
        NameFramesForSummary();
        WritePatch(target);
        target.Commit();
    }
    if (!m_writingSummary.Empty())
        AfxMessageBox(m_writingSummary.Text(static_cast<const char*>(target.Path())).c_str(),
                      MB_OK);
}

void CMainDlg::NameFramesForSummary() {
    m_writingSummary.Clear();
    for (HTREEITEM animation = m_tree.GetRootItem(); animation;
         animation = m_tree.GetNextSiblingItem(animation)) {
        m_writingSummary.AddAnimation(static_cast<const char*>(m_tree.GetItemText(animation)));
        for (HTREEITEM item = m_tree.GetChildItem(animation); item;
             item = m_tree.GetNextSiblingItem(item)) {
            const auto* frame = reinterpret_cast<const FrameInfo*>(m_tree.GetItemData(item));
            m_writingSummary.AddFrame(*frame, static_cast<const char*>(m_tree.GetItemText(item)));
        }
    }
}

quenfrel::AnimationView CMainDlg::AnimationFromTree(HTREEITEM animation) const {
    quenfrel::AnimationView view;
    view.anim = reinterpret_cast<AnimInfo*>(m_tree.GetItemData(animation));
    for (HTREEITEM item = m_tree.GetChildItem(animation); item;
         item = m_tree.GetNextSiblingItem(item))
        view.frames.push_back(reinterpret_cast<FrameInfo*>(m_tree.GetItemData(item)));
    return view;
}

quenfrel::ProjectView CMainDlg::ProjectFromTree() const {
    quenfrel::ProjectView project;
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item))
        project.push_back(AnimationFromTree(item));
    return project;
}

void CMainDlg::WritePatch(quenfrel::ByteSink& out) {
    WindowFrameEncoding encoding(*this);
    quenfrel::WritePatch(out, ProjectFromTree(), encoding);
}

void CMainDlg::EncodeFrame(FrameInfo& frame, quenfrel::Palette& palette) {
    DeviceContextBitmaps bitmaps(m_hWnd);
    quenfrel::EncodeFrame(frame, palette, bitmaps, m_writingSummary.For(frame));
}

std::int32_t CMainDlg::EncodedFrameSize(const FrameInfo& frame) {
    return quenfrel::EncodedFrameSize(frame);
}
