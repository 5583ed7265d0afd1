// The event table of a window or of the application: which handler answers which
// message, command or notification. A window looks here first; what its table
// doesn't name goes to the framework's own handling.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <vector>

class CCmdTarget;

struct MessageMapEntry {
    UINT message;  // WM_COMMAND, WM_NOTIFY, or any other message
    UINT code;     // the notification code of a WM_COMMAND or WM_NOTIFY
    UINT id;       // the control or command id of a WM_COMMAND or WM_NOTIFY
    // Runs the handler; `result` is the message's result where it has one.
    std::function<void(CCmdTarget& target, WPARAM wParam, LPARAM lParam, LRESULT& result)> handler;
};

using MessageMap = std::vector<MessageMapEntry>;

// Objects that own an event table: windows and the application.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const MessageMap& GetMessageMap() const;

    // Runs the table's handler for the message; false when the table has none.
    bool DispatchFromMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Runs the table's handler of a command; false when the table has none.
    bool OnCmdMsg(UINT id, UINT code);
};

// Builders of table entries, one per kind of handler.
namespace Map {

template <class T>
MessageMapEntry Command(UINT id, void (T::*handler)(), UINT code = BN_CLICKED) {
    return {WM_COMMAND, code, id, [handler](CCmdTarget& target, WPARAM, LPARAM, LRESULT&) {
                (static_cast<T&>(target).*handler)();
            }};
}

template <class T>
MessageMapEntry Notify(UINT code, UINT id, void (T::*handler)(NMHDR*, LRESULT*)) {
    return {WM_NOTIFY, code, id,
            [handler](CCmdTarget& target, WPARAM, LPARAM lParam, LRESULT& result) {
                (static_cast<T&>(target).*handler)(reinterpret_cast<NMHDR*>(lParam), &result);
            }};
}

// A message whose handler takes nothing and returns nothing (WM_PAINT).
template <class T>
MessageMapEntry Message(UINT message, void (T::*handler)()) {
    return {message, 0, 0, [handler](CCmdTarget& target, WPARAM, LPARAM, LRESULT&) {
                (static_cast<T&>(target).*handler)();
            }};
}

// WM_TIMER: the handler gets the timer's id.
template <class T>
MessageMapEntry Timer(void (T::*handler)(UINT_PTR id)) {
    return {WM_TIMER, 0, 0, [handler](CCmdTarget& target, WPARAM wParam, LPARAM, LRESULT&) {
                (static_cast<T&>(target).*handler)(static_cast<UINT_PTR>(wParam));
            }};
}

// WM_DROPFILES: the handler gets the drop handle (see DroppedFiles.h).
template <class T>
MessageMapEntry DropFiles(void (T::*handler)(HDROP drop)) {
    return {WM_DROPFILES, 0, 0, [handler](CCmdTarget& target, WPARAM wParam, LPARAM, LRESULT&) {
                (static_cast<T&>(target).*handler)(reinterpret_cast<HDROP>(wParam));
            }};
}

template <class T>
MessageMapEntry QueryDragIcon(HCURSOR (T::*handler)()) {
    return {WM_QUERYDRAGICON, 0, 0, [handler](CCmdTarget& target, WPARAM, LPARAM, LRESULT& result) {
                result = reinterpret_cast<LRESULT>((static_cast<T&>(target).*handler)());
            }};
}

}  // namespace Map
