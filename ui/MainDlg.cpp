/*
 * Runs the main window around a tree of animations with their frames below them. Each tree item
 * carries a pointer to a record that m_animations or m_frames owns, and the tree, not those
 * vectors, gives the order in which frames are played and written. Edits stop playing, change the
 * records, mark the project as modified and refresh the preview. A bitmap must leave the preview
 * before it is deleted, and an item must leave the tree before its record goes. To create a patch,
 * the tree is turned into a view for the core's writer, which calls back into the window to have
 * frames encoded.
 */
#include "ui/MainDlg.h"

#include <algorithm>
#include <filesystem>

#include "framework/CDC.h"
#include "framework/CFileDialog.h"
#include "framework/DroppedFiles.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "framework/WideText.h"
#include "model/FrameEncoder.h"
#include "res/resource.h"
#include "ui/DeviceContextPixels.h"
#include "ui/FramePictures.h"
#include "ui/Messages.h"
#include "ui/NewAnimDlg.h"
#include "ui/OnionSkin.h"
#include "ui/PatchTarget.h"
#include "ui/PictureOrder.h"
#include "ui/ProjectFiles.h"

using quenfrel::AnimInfo;
using quenfrel::FrameInfo;

namespace {

// The writer's way to have a frame encoded: through the window.
class WindowFrameEncoding : public quenfrel::FrameEncoding {
public:
    explicit WindowFrameEncoding(CMainDlg& window) : window_(window) {}
    // The detour through the window lets StartPalette run before the frame is encoded.
    void EncodeFrame(FrameInfo& frame, quenfrel::Palette& palette) override {
        window_.EncodeFrame(frame, palette);
    }

private:
    CMainDlg& window_;
};

// Keeps the low 16 bits, so a value out of range wraps: 32768 becomes -32768 and 40000 becomes
// -25536.
std::int16_t Wrapped(int value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

constexpr UINT_PTR kPlayTimer = 1;

}  // namespace

// Centres the icon, rounding an odd gap up: a client 37 wide and an icon 32 wide give (5 + 1) / 2
// = 3. The result is relative to the client's corner.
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
    // Comes after the window is destroyed, so the preview no longer shows the bitmap.
    if (m_composite) ::DeleteObject(m_composite);
}

const MessageMap& CMainDlg::GetMessageMap() const {
    // Built once, on the first call, and shared by all windows of this class; the entries hold
    // member pointers and no object.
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
        Map::Command(IDC_SAVE_PROJECT, &CMainDlg::OnSaveProject),
        Map::Command(IDC_ONION_SKIN, &CMainDlg::OnOnionSkin),
        Map::Command(IDC_PLAY, &CMainDlg::OnPlay),
        Map::Timer(&CMainDlg::OnTimer),
        Map::DropFiles(&CMainDlg::OnDropFiles),
    };
    return map;
}

// Ties the members to their controls. A changed label string reaches the screen only with the next
// UpdateData(FALSE).
void CMainDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_TREE, m_tree);
    DDX_Control(pDX, IDC_PREVIEW, m_preview);
    DDX_Text(pDX, IDC_CENTER_X, m_strCenterX);
    DDX_Text(pDX, IDC_CENTER_Y, m_strCenterY);
}

BOOL CMainDlg::OnInitDialog() {
    // The base class goes first: the controls used below must be attached by then.
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    m_preview.SetBitmap(nullptr);
    // The crosshair is placed in pixels, so it stays on PreviewAnchor whatever
    // the dialog font makes of the other controls.
    GetDlgItem(IDC_CROSS_VERTICAL)->MoveWindow(280, 73, 20, 260, TRUE);
    GetDlgItem(IDC_CROSS_HORIZONTAL)->MoveWindow(156, 198, 260, 20, TRUE);
    DragAcceptFiles(TRUE);
    return TRUE;
}

// Quit has the id IDCANCEL and so ends up here. Playing stops even when the user then decides to
// stay; returning without the base call keeps the window open.
void CMainDlg::OnCancel() {
    StopPlaying();
    if (!ConfirmDiscard()) return;
    CDialog::OnCancel();
}

// True means that the caller may drop the project. After Yes that depends on SaveProject, so a
// save that doesn't succeed keeps the project open; any answer but Yes and No counts as Cancel.
bool CMainDlg::ConfirmDiscard() {
    if (!m_modified) return true;
    switch (AfxMessageBox(kMsgSaveChanges, MB_YESNOCANCEL)) {
        case IDYES:
            return SaveProject();
        case IDNO:
            return true;
        default:
            return false;
    }
}

void CMainDlg::OnPaint() {
    // The paint context is made only for the minimized window. Made earlier, it would validate the
    // update region and leave Default nothing to paint.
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

// Puts the frame's centre on PreviewAnchor. Both centre values are subtracted, so a larger one
// moves the picture left or up: with height 40 and centerY 10 the top is 50 pixels above the
// anchor and the bottom edge 10 above it.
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
    // A frame is an item exactly one level down. The test must come before the cast, since the
    // data of a top-level item points to an AnimInfo.
    if (!parent || m_tree.GetParentItem(parent)) return nullptr;
    return reinterpret_cast<FrameInfo*>(m_tree.GetItemData(selected));
}

// A selected frame stands for its animation, so pictures can be added while one of its frames is
// selected. Null only when nothing is selected.
HTREEITEM CMainDlg::SelectedAnimation() const {
    HTREEITEM selected = m_tree.GetSelectedItem();
    if (!selected) return nullptr;
    HTREEITEM parent = m_tree.GetParentItem(selected);
    return parent ? parent : selected;
}

// Adds the tree item and its record but leaves m_modified alone; that is up to the caller.
HTREEITEM CMainDlg::AppendAnimation(std::string name, std::int32_t blockNumber) {
    CString text;
    text.Format("%s (%i)", name.c_str(), blockNumber);
    HTREEITEM item = m_tree.InsertItem(text, TVI_ROOT, TVI_LAST);
    auto& anim = m_animations.emplace_back(std::make_unique<AnimationItem>());
    anim->blockNumber = blockNumber;
    anim->name = std::move(name);
    // The pointer is turned into an AnimInfo* before it becomes a number, because readers cast it
    // back to that type. The record is allocated by itself, so the pointer holds when m_animations
    // grows.
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(static_cast<AnimInfo*>(anim.get())));
    return item;
}

// Takes over the frame: m_frames owns it from here, and the item only points to it. Marking the
// animation as edited is left to the caller.
HTREEITEM CMainDlg::AppendFrame(HTREEITEM animation, std::unique_ptr<FrameItem> frame,
                                const std::string& text) {
    HTREEITEM item = m_tree.InsertItem(text.c_str(), animation, TVI_LAST);
    auto* record = static_cast<FrameInfo*>(m_frames.emplace_back(std::move(frame)).get());
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(record));
    return item;
}

void CMainDlg::OnAddAnimation() {
    StopPlaying();
    CNewAnimDlg dialog;
    if (dialog.DoModal() != IDOK) return;
    HTREEITEM item = AppendAnimation(dialog.GetName().str(), dialog.GetBlockNumber());
    m_modified = true;
    // Selecting comes last, since it leads to ShowSelection, which reads the new item.
    m_tree.SelectItem(item);
}

void CMainDlg::OnAddImage() {
    // Without an animation there is nothing to add to, so the file dialog isn't even opened.
    HTREEITEM target = SelectedAnimation();
    if (!target) return;
    StopPlaying();
    CFileDialog dialog(TRUE, "bmp", "", OFN_ALLOWMULTISELECT, kFilterPictures);
    if (dialog.DoModal() != IDOK) return;
    std::vector<std::wstring> paths;
    for (const CString& path : dialog.GetPathNames()) paths.push_back(WideFromAnsi(path.str()));
    AddFrames(target, std::move(paths));
}

// Adds the readable pictures in the order SortPicturesByName gives them. One that can't be read
// doesn't stop the rest: its name and reason are collected for a single message at the end.
void CMainDlg::AddFrames(HTREEITEM target, std::vector<std::wstring> paths) {
    SortPicturesByName(paths);
    HTREEITEM last = nullptr;
    std::string unread;
    for (const std::wstring& path : paths) {
        FramePicture picture = LoadFramePicture(path);
        if (!picture.ok()) {
            unread += "\n" + AnsiFromWide(path).str() + ": " + picture.error;
            continue;
        }
        auto frame = std::make_unique<FrameItem>();
        frame->hBitmap = picture.bitmap;
        frame->width = Wrapped(picture.width);
        frame->height = Wrapped(picture.height);
        quenfrel::SetDefaultCenter(*frame);
        frame->file = path;
        const std::wstring name = std::filesystem::path(path).filename().wstring();
        last = AppendFrame(target, std::move(frame), AnsiFromWide(name).str());
    }
    // Null when no picture could be read; the project then doesn't count as changed.
    if (last) {
        Edited(target);
        m_tree.Expand(target, TVE_EXPAND);
        m_tree.SelectItem(last);
        Invalidate(TRUE);
    }
    if (!unread.empty()) AfxMessageBox((kMsgPicturesNotAdded + unread).c_str(), MB_OK);
}

void CMainDlg::OnSelchangedTree(NMHDR*, LRESULT* result) {
    *result = 0;
    // Otherwise the next timer tick would cover the newly selected frame with one of the animation
    // being played.
    StopPlaying();
    ShowSelection();
}

// Brings the preview and the labels in line with the selection. When no frame is selected the
// preview is emptied, while the two labels keep their last numbers.
void CMainDlg::ShowSelection() {
    if (const FrameInfo* frame = SelectedFrame()) {
        ShowFrame(m_tree.GetSelectedItem(), FALSE);
        m_strCenterX.Format("Center X: %i", int{frame->centerX});
        m_strCenterY.Format("Center y: %i", int{frame->centerY});
    } else {
        m_preview.SetBitmap(nullptr);
        ReleaseComposite();
    }
    Invalidate(TRUE);
    UpdateData(FALSE);
}

// Shows a frame alone or, with the onion skin checked, together with the one before it. An
// animation's first frame has none before it, and a composite that can't be drawn falls through to
// the plain picture.
void CMainDlg::ShowFrame(HTREEITEM item, BOOL repaintNow) {
    const auto* frame = reinterpret_cast<const FrameInfo*>(m_tree.GetItemData(item));
    HTREEITEM previous = IsDlgButtonChecked(IDC_ONION_SKIN) == BST_CHECKED
                             ? m_tree.GetPrevSiblingItem(item)
                             : nullptr;
    if (previous) {
        const auto* under = reinterpret_cast<const FrameInfo*>(m_tree.GetItemData(previous));
        OnionSkinPicture onion = DrawOnionSkin(m_hWnd, *frame, *under);
        if (onion.bitmap) {
            ShowComposite(onion.bitmap, onion.box, repaintNow);
            return;
        }
    }
    // The new bitmap has to be set first: ReleaseComposite keeps the composite for as long as the
    // preview shows it.
    m_preview.SetBitmap(static_cast<HBITMAP>(frame->hBitmap));
    ReleaseComposite();
    PlacePreview(*frame, repaintNow);
}

// Takes over the bitmap, which ReleaseComposite deletes later.
void CMainDlg::ShowComposite(HBITMAP bitmap, const RECT& box, BOOL repaintNow) {
    m_preview.SetBitmap(bitmap);
    // Must run between showing the new bitmap and storing it: earlier the old composite is still
    // on show, later its handle would be overwritten and lost.
    ReleaseComposite();
    m_composite = bitmap;
    // The box is relative to the anchor: a left of -20 starts the picture 20 pixels to the left of
    // it.
    m_preview.MoveWindow(PreviewAnchor.x + box.left, PreviewAnchor.y + box.top,
                         box.right - box.left, box.bottom - box.top, repaintNow);
}

void CMainDlg::ReleaseComposite() {
    // Only once the preview shows another bitmap.
    if (m_composite && m_preview.GetBitmap() != m_composite) {
        ::DeleteObject(m_composite);
        m_composite = nullptr;
    }
}

void CMainDlg::NudgeSelected(int dx, int dy) {
    FrameInfo* frame = SelectedFrame();
    if (!frame) return;
    StopPlaying();
    // Past the limit the centre wraps: 32767 + 1 becomes -32768.
    frame->centerX = Wrapped(frame->centerX + dx);
    frame->centerY = Wrapped(frame->centerY + dy);
    Edited(m_tree.GetParentItem(m_tree.GetSelectedItem()));
    ShowFrame(m_tree.GetSelectedItem(), TRUE);
    UpdateCenterLabels(*frame);
}

// Left raises centerX, because PlacePreview subtracts it: from 5 to 6 the picture moves one pixel
// left. Up raises centerY for the same reason, and Right and Down lower them.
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

// TRUE means the key has been dealt with and goes no further; FALSE lets it reach the control that
// has the focus.
BOOL CMainDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN) return FALSE;
    // A key that is held down has the high bit set, which makes the value negative.
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    const bool shiftOrAlt = ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_MENU) < 0;
    if (shiftOrAlt) return FALSE;
    // Ctrl with an arrow nudges like the buttons; the arrows alone stay the tree's.
    if (control) {
        switch (msg->wParam) {
            case VK_LEFT:
                OnNudgeLeft();
                return TRUE;
            case VK_RIGHT:
                OnNudgeRight();
                return TRUE;
            case VK_UP:
                OnNudgeUp();
                return TRUE;
            case VK_DOWN:
                OnNudgeDown();
                return TRUE;
            // Includes Ctrl+Delete, which therefore deletes nothing here.
            default:
                return FALSE;
        }
    }
    if (msg->wParam == VK_DELETE) {
        DeleteSelected();
        return TRUE;
    }
    return FALSE;
}

// A single frame goes without a question; an animation goes with all its frames and only after a
// Yes.
void CMainDlg::DeleteSelected() {
    HTREEITEM selected = m_tree.GetSelectedItem();
    if (!selected) return;
    StopPlaying();
    // The records are noted down before the items go, since the items are the only way from the
    // tree to them.
    std::vector<const FrameInfo*> frames;
    const AnimInfo* animation = nullptr;
    if (HTREEITEM parent = m_tree.GetParentItem(selected)) {
        frames.push_back(reinterpret_cast<const FrameInfo*>(m_tree.GetItemData(selected)));
        // Only a frame's parent needs this. A deleted animation takes its opened palette with it,
        // and m_modified is set for both cases further down.
        Edited(parent);
    } else {
        for (HTREEITEM item = m_tree.GetChildItem(selected); item;
             item = m_tree.GetNextSiblingItem(item))
            frames.push_back(reinterpret_cast<const FrameInfo*>(m_tree.GetItemData(item)));
        CString question;
        const char* text = m_tree.GetItemText(selected);
        if (frames.empty())
            question.Format(kMsgDeleteEmptyAnimation, text);
        else
            question.Format(kMsgDeleteAnimation, text, static_cast<int>(frames.size()),
                            frames.size() == 1 ? "" : "s");
        if (AfxMessageBox(question, MB_YESNO) != IDYES) return;
        animation = reinterpret_cast<const AnimInfo*>(m_tree.GetItemData(selected));
    }
    // The preview lets the bitmaps go before they are deleted; the tree then
    // selects another item and shows it.
    m_preview.SetBitmap(nullptr);
    ReleaseComposite();
    // The records must still exist here: the tree may select another item while deleting, and
    // ShowSelection then reads that item's record.
    m_tree.DeleteItem(selected);
    for (const FrameInfo* frame : frames) DeleteFrameRecord(frame);
    if (animation)
        std::erase_if(m_animations, [&](const auto& item) { return item.get() == animation; });
    m_modified = true;
    // Called directly too, for when the tree has nothing left to select.
    ShowSelection();
}

void CMainDlg::DeleteFrameRecord(const FrameInfo* frame) {
    std::erase_if(m_frames, [&](const auto& item) { return item.get() == frame; });
}

// Keeps the same order as DeleteSelected: preview, composite, tree and only then the records, so
// no item ever points to a deleted one. It doesn't ask; ConfirmDiscard belongs before it.
void CMainDlg::ClearProject() {
    StopPlaying();
    m_preview.SetBitmap(nullptr);
    ReleaseComposite();
    m_tree.DeleteAllItems();
    m_frames.clear();
    m_animations.clear();
    m_modified = false;
}

// To be called for each change to an animation's frames. Dropping openedPalette means that
// StartPalette leaves the cleared palette as it is when the patch is next written.
void CMainDlg::Edited(HTREEITEM animation) {
    m_modified = true;
    auto* record =
        static_cast<AnimationItem*>(reinterpret_cast<AnimInfo*>(m_tree.GetItemData(animation)));
    if (record) record->openedPalette.reset();
}

// Gives an unchanged animation the palette it was opened with. An entry other than zero means that
// the palette is already in use, so later frames don't reset it.
void CMainDlg::StartPalette(quenfrel::Palette& palette) const {
    // The writer clears the palette before an animation's first frame.
    if (std::any_of(palette.begin(), palette.end(), [](std::uint16_t c) { return c != 0; })) return;
    for (const auto& animation : m_animations)
        if (&animation->palette == &palette && animation->openedPalette)
            palette = *animation->openedPalette;
}

void CMainDlg::OnOnionSkin() {
    StopPlaying();
    ShowSelection();
}

// Starts and stops by turns. A selected frame plays its whole animation, from the first frame; an
// animation without frames doesn't start.
void CMainDlg::OnPlay() {
    if (m_playing) {
        StopPlaying();
        ShowSelection();
        return;
    }
    HTREEITEM animation = SelectedAnimation();
    if (!animation || !m_tree.GetChildItem(animation)) return;
    m_playing = animation;
    m_playFrame = nullptr;
    ::SetDlgItemTextA(m_hWnd, IDC_PLAY, kTextStop);
    SetTimer(kPlayTimer, kPlayIntervalMs);
    // Shows the first frame at once instead of after one interval.
    OnTimer(kPlayTimer);
}

// Steps to the next frame and, after the last, back to the first: three frames run 1, 2, 3, 1. The
// selection, the centre labels and the onion skin stay out of it.
void CMainDlg::OnTimer(UINT_PTR id) {
    // A tick already queued when the timer is stopped can still arrive; m_playing is null by then.
    if (id != kPlayTimer || !m_playing) return;
    HTREEITEM next = m_playFrame ? m_tree.GetNextSiblingItem(m_playFrame) : nullptr;
    if (!next) next = m_tree.GetChildItem(m_playing);
    if (!next) {
        StopPlaying();
        ShowSelection();
        return;
    }
    m_playFrame = next;
    const auto* frame = reinterpret_cast<const FrameInfo*>(m_tree.GetItemData(next));
    m_preview.SetBitmap(static_cast<HBITMAP>(frame->hBitmap));
    ReleaseComposite();
    PlacePreview(*frame, TRUE);
}

// Does nothing when nothing plays, so any action may call it first. The preview keeps the last
// frame played until ShowSelection or ShowFrame replaces it.
void CMainDlg::StopPlaying() {
    if (!m_playing) return;
    KillTimer(kPlayTimer);
    m_playing = nullptr;
    m_playFrame = nullptr;
    ::SetDlgItemTextA(m_hWnd, IDC_PLAY, kTextPlay);
}

void CMainDlg::OnDropFiles(HDROP drop) {
    std::vector<std::wstring> paths = TakeDroppedFiles(drop);
    if (paths.empty()) return;
    StopPlaying();
    // A patch or a project file is opened; pictures go to the selected animation.
    std::vector<std::wstring> pictures;
    for (std::wstring& path : paths) {
        if (IsProjectFile(path)) {
            // The first such file decides: it alone is opened and everything else dropped with it
            // is ignored, also when the user chooses to keep the current project.
            if (ConfirmDiscard()) OpenProjectFile(path);
            return;
        }
        pictures.push_back(std::move(path));
    }
    HTREEITEM target = SelectedAnimation();
    if (!target) {
        AfxMessageBox(kMsgDropNeedsAnimation, MB_OK);
        return;
    }
    AddFrames(target, std::move(pictures));
}

void CMainDlg::OnCreatePatch() {
    StopPlaying();
    CFileDialog dialog(FALSE, "uop", "anim", OFN_OVERWRITEPROMPT, kFilterPatches);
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
        // Its destructor ends the wait cursor on a normal exit and on an exception alike.
        struct EndWait {
            CMainDlg& window;
            ~EndWait() { window.EndWaitCursor(); }
        } endWait{*this};
        // Must come before the writing, because EncodeFrame looks each frame up in this summary.
        NameFramesForSummary();
        WritePatch(target);
        // Reached only when the whole patch was written without an exception.
        target.Commit();
    }
    if (!m_writingSummary.Empty())
        AfxMessageBox(m_writingSummary.Text(static_cast<const char*>(target.Path())).c_str(),
                      MB_OK);
}

// Names animations and frames by their tree texts, in tree order. It clears the summary first, so
// a second patch doesn't report the first one's frames again.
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

// The view only points to the records, so none may be deleted while it is in use.
quenfrel::AnimationView CMainDlg::AnimationFromTree(HTREEITEM animation) const {
    quenfrel::AnimationView view;
    view.anim = reinterpret_cast<AnimInfo*>(m_tree.GetItemData(animation));
    for (HTREEITEM item = m_tree.GetChildItem(animation); item;
         item = m_tree.GetNextSiblingItem(item))
        view.frames.push_back(reinterpret_cast<FrameInfo*>(m_tree.GetItemData(item)));
    return view;
}

// The order of the tree becomes the order of the animations in the patch.
quenfrel::ProjectView CMainDlg::ProjectFromTree() const {
    quenfrel::ProjectView project;
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item))
        project.push_back(AnimationFromTree(item));
    return project;
}

void CMainDlg::WritePatch(quenfrel::base::ByteSink& out) {
    WindowFrameEncoding encoding(*this);
    // The namespace is needed: the bare name would find this member function instead of the core's
    // writer.
    quenfrel::WritePatch(out, ProjectFromTree(), encoding);
}

// Called back by the writer through WindowFrameEncoding. StartPalette has to come first, so that
// the frame is encoded against the restored palette.
void CMainDlg::EncodeFrame(FrameInfo& frame, quenfrel::Palette& palette) {
    StartPalette(palette);
    DeviceContextBitmaps bitmaps(m_hWnd);
    quenfrel::EncodeFrame(frame, palette, bitmaps, m_writingSummary.For(frame));
}

std::int32_t CMainDlg::EncodedFrameSize(const FrameInfo& frame) {
    // Without the namespace this would call itself.
    return quenfrel::EncodedFrameSize(frame);
}
