// CAboutDlg: the About box, reached through the main dialog's system menu.
#pragma once

#include "platform/ui/dialog.h"
#include "res/resource.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

    enum { IDD = IDD_ABOUTBOX };

    DECLARE_MESSAGE_MAP()
};
