// CTreeCtrl: a tree-view control, driven by its ANSI messages. Items carry a
// text and one pointer-sized value of data.
#pragma once

#include <commctrl.h>

#include "framework/CWnd.h"

// Turns each call into one tree-view message, sent to m_hWnd and answered before the method
// returns. The class keeps no copy of the items: texts, data, order and selection live in the
// control, and an HTREEITEM is only valid until its item is deleted. Callers insert an item,
// attach data to the handle they get back, and later walk the tree through GetNextItem and its
// short forms.
class CTreeCtrl : public CWnd {
public:
    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM insertAfter = TVI_LAST) {
        TVINSERTSTRUCTA insert{};
        insert.hParent = parent;
        insert.hInsertAfter = insertAfter;
        // Only the text is marked as given, so a new item's data is 0 until SetItemData sets it.
        insert.item.mask = TVIF_TEXT;
        // The structure also serves for reading and so wants a writable pointer; inserting only
        // reads the text.
        insert.item.pszText = const_cast<char*>(text);
        return reinterpret_cast<HTREEITEM>(
            SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data) {
        TVITEMA change{};
        // The mask limits the change to the data; the item's text stays as it is.
        change.mask = TVIF_PARAM;
        change.hItem = item;
        change.lParam = static_cast<LPARAM>(data);
        return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&change)));
    }
    DWORD_PTR GetItemData(HTREEITEM item) const {
        TVITEMA read{};
        read.mask = TVIF_PARAM;
        read.hItem = item;
        // A failed read gives 0, which a caller can't tell from an item whose data is 0.
        if (!SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read))) return 0;
        return static_cast<DWORD_PTR>(read.lParam);
    }
    CString GetItemText(HTREEITEM item) const {
        // Zero-filled so that a failed read gives an empty text. With the closing null, at most
        // 1023 characters come back and a longer text is cut.
        char text[1024] = {};
        TVITEMA read{};
        read.mask = TVIF_TEXT;
        read.hItem = item;
        read.pszText = text;
        read.cchTextMax = sizeof text;
        SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read));
        return CString(text);
    }
    // `code` names the relation to `item`; the caret and the root belong to the whole tree and
    // take a null item. The result is null when there is no such item, which ends a walk from
    // GetChildItem through GetNextSiblingItem.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    // Removes the item and its children; a selected item gives the selection
    // to another, which the tree tells its parent (TVN_SELCHANGED).
    BOOL DeleteItem(HTREEITEM item) {
        return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
    }
    // TVI_ROOT stands for the invisible parent of the top-level items, so deleting it empties the
    // tree.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code) {
        return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
    }
    // Makes the item the selection; the tree tells its parent (TVN_SELCHANGED)
    // before this returns.
    BOOL SelectItem(HTREEITEM item) {
        // A null item clears the selection.
        return static_cast<BOOL>(
            SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
    }
};
