/*
 * Moves values between a dialog's controls and its variables, in the direction given by
 * m_bSaveAndValidate. Each DDX function first prepares its control, which records it as the last
 * one; a rejected value then calls Fail, which uses that record to lead the user back to the field
 * and leaves the exchange by an exception.
 */
#include "framework/DataExchange.h"

#include <climits>
#include <cstdint>

#include "framework/CDialog.h"
#include "framework/Exceptions.h"
#include "framework/MessageBox.h"
#include "framework/Texts.h"

HWND CDataExchange::PrepareCtrl(int id) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    m_hWndLastControl = control;
    m_bEditLastControl = false;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND control = PrepareCtrl(id);
    // Set after PrepareCtrl, which clears it.
    m_bEditLastControl = true;
    return control;
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_hWndLastControl) {
        ::SetFocus(m_hWndLastControl);
        // 0 and -1 select the whole text, so that typing replaces the rejected entry.
        if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    throw CUserException();
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // Attaches once; later exchanges in either direction keep the handle.
    if (control.m_hWnd) return;
    control.Attach(pDX->PrepareCtrl(id));
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    HWND control = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        CWnd wrapper(control);
        value = wrapper.GetWindowText();
        wrapper.Detach();
    } else {
        ::SetWindowTextA(control, value);
    }
}

// Accepts blanks, a sign, digits and blanks again: " -12 " gives -12, while "12a" and an empty
// text give no value. Only the first 31 characters are looked at.
std::optional<int> ParseIntegerField(std::string_view text) {
    text = text.substr(0, 31);
    std::size_t at = 0;
    auto isBlank = [&] { return at < text.size() && (text[at] == ' ' || text[at] == '\t'); };
    while (isBlank()) ++at;
    const char first = at < text.size() ? text[at] : '\0';

    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t magnitude = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Growth stops once the limit is passed, so the magnitude stays at or below 21474836489
        // and can't overflow 64 bits; the remaining digits are still consumed.
        if (magnitude <= std::int64_t{INT_MAX} + 1) magnitude = magnitude * 10 + (text[at] - '0');
        ++at;
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    // Too large a number is clamped, not refused: "3000000000" becomes 2147483647.
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;

    // Zero also results when no digits were read, so it counts only if the first character after
    // the blanks is '0'. This refuses "abc" and "-", and "-0" as well.
    if (value == 0 && first != '0') return std::nullopt;
    while (isBlank()) ++at;
    if (at != text.size()) return std::nullopt;
    return static_cast<int>(value);
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    HWND control = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        CWnd wrapper(control);
        const CString text = wrapper.GetWindowText();
        wrapper.Detach();
        const std::optional<int> parsed = ParseIntegerField(text.str());
        if (!parsed) {
            // The message comes first because Fail throws; for the same reason `value` keeps its
            // old number when the text is refused.
            AfxMessageBox(kTextEnterInteger);
            pDX->Fail();
        }
        value = *parsed;
    } else {
        CString text;
        text.Format("%d", value);
        ::SetWindowTextA(control, text);
    }
}
