// CNewAnimDlg: asks for a new animation's name and block number. The block
// number is judged as an integer before the name is read.
#pragma once

#include "framework/CDialog.h"

class CNewAnimDlg : public CDialog {
public:
    explicit CNewAnimDlg(CWnd* parent = nullptr);
    ~CNewAnimDlg() override = default;

    CString GetName() const { return m_strName; }
    int GetBlockNumber() const { return m_nBlock; }

    int m_nBlock = 0;
    CString m_strName = "Anim";

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
