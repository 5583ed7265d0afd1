// Data exchange between a dialog's members and its controls. Towards the
// controls (UpdateData(FALSE)) members are written into the controls and
// wrapper objects attached; from the controls (UpdateData(TRUE)) the texts are
// read back and checked, and a rejected field stops the exchange with the focus
// and the whole text selected in that field.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "framework/CString.h"

class CWnd;
class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The edit control with this id, remembered as the field a Fail puts the focus back on.
    HWND PrepareEditCtrl(int id);
    HWND PrepareCtrl(int id);
    // Puts the focus back on the prepared edit with its text selected and stops
    // the exchange (throws CUserException).
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;

private:
    HWND m_hWndLastControl = nullptr;
    bool m_bEditLastControl = false;
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);

// Judges a field's text as an integer: its first 31 characters, blanks and
// tabs around an optionally signed decimal number, clamped to 32 bits. A zero
// that doesn't begin with the digit 0, and anything after the number, are rejected.
std::optional<int> ParseIntegerField(std::string_view text);
