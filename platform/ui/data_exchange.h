// Dialog data exchange: binding a dialog's controls to the wrapper objects of its class.
#pragma once

#include "platform/ui/wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds rControl to the dialog's control nIDC on the first exchange; later exchanges change
// nothing.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
