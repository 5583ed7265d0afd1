/*
 * Binds the dialog's two text controls to its public fields, block number first.
 */
#include "ui/NewAnimDlg.h"

#include "res/resource.h"

CNewAnimDlg::CNewAnimDlg(CWnd* parent) : CDialog(IDD_NEW_ANIM, parent) {}

void CNewAnimDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_BLOCK_NUMBER, m_nBlock);
    DDX_Text(pDX, IDC_ANIM_NAME, m_strName);
}
