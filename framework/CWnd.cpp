/*
 * Keeps the process-wide map from window handles to their objects, and implements the CWnd
 * operations that need more than a single inline call. RegisterHandle enters an object,
 * FromHandlePermanent finds it, and the destructor takes it out, so a lookup never yields a
 * destroyed object.
 */
#include "framework/CWnd.h"

#include <shellapi.h>

#include <vector>

#include "framework/CWinApp.h"

namespace {
// Created at its first use, so it is ready even for objects constructed during static
// initialization.
std::map<HWND, CWnd*>& Registry() {
    static std::map<HWND, CWnd*> windows;
    return windows;
}
}  // namespace

CWnd::~CWnd() {
    UnregisterHandle();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto found = Registry().find(hWnd);
    return found == Registry().end() ? nullptr : found->second;
}

void CWnd::RegisterHandle() {
    Registry()[m_hWnd] = this;
}

void CWnd::UnregisterHandle() {
    // Searches by object and not by m_hWnd, which Detach or Attach may have changed since
    // registration.
    for (auto it = Registry().begin(); it != Registry().end();) {
        it = it->second == this ? Registry().erase(it) : std::next(it);
    }
}

CWnd* CWnd::GetDlgItem(int id) {
    HWND child = ::GetDlgItem(m_hWnd, id);
    if (!child) return nullptr;
    auto& wrapper = m_children[id];
    if (!wrapper) wrapper = std::make_unique<CWnd>();
    // The wrapper is kept per id and its handle renewed at each call, so a control created anew
    // under the same id is reached.
    wrapper->m_hWnd = child;
    return wrapper.get();
}

CString CWnd::GetWindowText() const {
    const int length = ::GetWindowTextLengthA(m_hWnd);
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
    return CString(buffer.data());
}

void CWnd::DragAcceptFiles(BOOL accept) {
    ::DragAcceptFiles(m_hWnd, accept);
}

LRESULT CWnd::Default() {
    m_handledByMap = false;
    return 0;
}

void CWnd::BeginWaitCursor() {
    CWinApp::DoWaitCursor(1);
}
void CWnd::EndWaitCursor() {
    CWinApp::DoWaitCursor(-1);
}
