// CDialog: a window made from a dialog template and run modally. DoModal
// disables the owner (the main window when no parent is given), runs the
// dialog's own message loop until EndDialog, and gives the result. Messages go
// to the dialog's event table; OK, Cancel and Help keep the framework's
// handling. An exception that leaves a handler is caught here and reported.
#pragma once

#include "framework/CWnd.h"
#include "framework/DataExchange.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    void EndDialog(int result);

    // Exchanges data with the controls; from them (TRUE) stops at the first
    // rejected field and gives FALSE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange*) {}
    // Sees each message for the dialog or its controls before the dialog
    // manager does; TRUE when it took the message (a key of the dialog's own).
    virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }

    UINT m_nIDHelp;  // help context: the template id

protected:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the dialog's handling of one message; false leaves it to the dialog manager.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool HandleMessageCaught(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool PreTranslateMessageCaught(MSG* msg);
    void RunModalLoop();
    void CenterWindow(HWND owner);

    bool m_endModal = false;
    int m_nModalResult = -1;
};

// Tells the user of an exception that left a message handler, so that a failed
// command ends with a message box instead of ending the program: a file's
// failure with its cause and path, an exhausted heap with the memory text.
void AfxReportCurrentException();
