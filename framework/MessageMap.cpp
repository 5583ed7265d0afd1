/*
 * Finds a message's handler by walking the table from GetMessageMap in order. The first match runs
 * and ends the search; commands and notifications must also match by code and id.
 */
#include "framework/MessageMap.h"

const MessageMap& CCmdTarget::GetMessageMap() const {
    // Static, so the returned reference stays valid.
    static const MessageMap empty;
    return empty;
}

bool CCmdTarget::DispatchFromMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    UINT code = 0, id = 0;
    if (message == WM_COMMAND) {
        code = HIWORD(wParam);
        id = LOWORD(wParam);
    } else if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        code = header->code;
        id = static_cast<UINT>(header->idFrom);
    }
    for (const MessageMapEntry& entry : GetMessageMap()) {
        if (entry.message != message) continue;
        if ((message == WM_COMMAND || message == WM_NOTIFY) &&
            (entry.code != code || entry.id != id))
            continue;
        entry.handler(*this, wParam, lParam, result);
        return true;
    }
    return false;
}

bool CCmdTarget::OnCmdMsg(UINT id, UINT code) {
    LRESULT ignored = 0;
    // The lParam is 0, as no control sent this command.
    return DispatchFromMap(WM_COMMAND, MAKEWPARAM(id, code), 0, ignored);
}
