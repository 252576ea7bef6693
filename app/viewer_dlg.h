// CViewerDlg: the main dialog. Open loads one file, paints its sheet and starts the timer whose
// ticks play the selected direction beside the sheet.
#pragma once

#include <functional>

#include "app/unknown_chunk_box.h"
#include "flic/flic_file.h"
#include "platform/ui/dialog.h"
#include "res/resource.h"
#include "sheet/sheet_view.h"
#include "sheet/sprite_sheet.h"

// Shared by the handlers: the row played, the count of timer messages, the tick's guard.
extern int g_nDirection;
extern int g_nTick;
extern int g_bInTimer;

// Posted by OnInitDialog when the command line names a file.
inline constexpr UINT WM_KOVALIN_OPENFILE = WM_APP + 1;

class CViewerDlg : public CDialog {
public:
    explicit CViewerDlg(CWnd* pParent = nullptr);
    ~CViewerDlg() override;

    enum { IDD = IDD_VIEWER_DIALOG };

    UINT m_nTimer;
    CSpriteSheet m_sheet;
    HICON m_hIcon;
    CFlicFile m_flic;
    CUnknownChunkBox m_unknownChunkBox;
    CButton m_btnOpen;
    // Where and how the sheet and the animation cell are painted.
    CSheetView m_view;
    // Playback: held still, and the speed as a power of two of the file's (-2 to 2).
    BOOL m_bPaused = FALSE;
    int m_nSpeedStep = 0;
    // The chosen file's name, for the title; empty before a file has been chosen.
    CString m_strFileTitle;

    // The speed runs from a quarter to four times the file's, in powers of two.
    static constexpr int kMinSpeedStep = -2;
    static constexpr int kMaxSpeedStep = 2;

    // Steps of Open after the file has been chosen: disable Open, load, build, paint, animate.
    void OpenFile(const CString& strPath);

    // The actions of the commands (keys and system menu alike); each is run only when its
    // command can act (RunCommand).
    void TogglePause();
    void StepColumn(int nDelta);
    void ChangeSpeed(int nDelta);
    void SetZoom(int nZoom);
    // Runs the command with that system-menu id if it can act; FALSE when no command has the id.
    BOOL RunCommand(UINT nID);
    // Every command's menu item enabled or greyed, and checked, and the compass buttons, from the
    // state of now: called after everything that changes it.
    void UpdateActions();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnBnClickedOpen();
    // The eight compass buttons: each plays its row of the sheet.
    void OnBnClickedDirection(UINT nID);
    void OnTimer(UINT_PTR nIDEvent);
    LRESULT OnOpenFileMessage(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Paints the whole sheet at the top left of the client area, and the current cell.
    void PaintSheet();
    void PaintCell();
    // Runs paint with the window's context; each painting gets and releases its own.
    void PaintWindow(const std::function<void(CDC& dc)>& paint);
    // The client area holds the template's controls and everything the view paints.
    void FitClientArea();
    // "walker.flc - Kovalin (2×, paused)"; "Kovalin" before a file is chosen.
    void UpdateTitle();
    // The timer's period: the file's own delay over the speed.
    void StartTimer();

    CSize m_sizeTemplate;
};
