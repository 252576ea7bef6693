// CViewerDlg: the main dialog. Open loads one file, paints its sheet and starts the timer whose
// ticks play the selected direction beside the sheet.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/unknown_chunk_box.h"
#include "flic/flic_file.h"
#include "platform/ui/dialog.h"
#include "res/resource.h"
#include "sheet/sheet_preload.h"
#include "sheet/sheet_view.h"
#include "sheet/sprite_sheet.h"

// Shared by the handlers: the row played, the count of timer messages, the tick's guard.
extern int g_nDirection;
extern int g_nTick;
extern int g_bInTimer;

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
    // The chosen file's name, for the title, and its path; empty before a file has been chosen.
    CString m_strFileTitle;
    CString m_strPath;
    // Where the window opens (its frame's top left corner); centred when not given.
    std::optional<CPoint> m_ptPlace;
    // A file the user asked for once this dialog holds one: the application opens it in the
    // dialog that follows this one, at this one's place.
    CString m_strNextFile;
    std::optional<CPoint> m_ptNextPlace;

    // The speed runs from a quarter to four times the file's, in powers of two.
    static constexpr int kMinSpeedStep = -2;
    static constexpr int kMaxSpeedStep = 2;

    // Steps of Open after the file has been chosen: disable Open, load, build, paint, animate.
    // Given a preload of the file, its animation and sheet are taken instead of loaded here.
    void OpenFile(const CString& strPath, CSheetPreload* pPreload = nullptr);

    // The actions of the commands (keys and system menu alike); each is run only when its
    // command can act (RunCommand).
    void TogglePause();
    void StepColumn(int nDelta);
    void ChangeSpeed(int nDelta);
    void SetZoom(int nZoom);
    // Asks for a file, as Open does, and opens it: here while no file has been chosen, else in
    // the next dialog.
    void OpenAnotherFile();
    // Loads the open file again, keeping direction, step, zoom, speed and pause; a file that
    // no longer loads keeps the last good picture and is reported once.
    void Reload();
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
    // The window manager's frame, guessed until the window was framed, is known or has changed:
    // the layout is decided again for the room it leaves.
    void OnSettingChange(UINT uFlags, LPCSTR lpszSection);
    void OnBnClickedOpen();
    // The eight compass buttons: each plays its row of the sheet.
    void OnBnClickedDirection(UINT nID);
    void OnTimer(UINT_PTR nIDEvent);
    LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);
    LRESULT OnReloadMessage(WPARAM wParam, LPARAM lParam);
    void PlaceWindow() override;

    DECLARE_MESSAGE_MAP()

private:
    // Paints the whole sheet at the top left of the client area, and the current cell.
    void PaintSheet();
    void PaintCell();
    // Runs paint with the window's context; each painting gets and releases its own.
    void PaintWindow(const std::function<void(CDC& dc)>& paint);
    // Lays the window out: the picture (a grid's sheet, an ordinary file's frame) at the top left
    // in a region that scrolls, a grid's cell 20 pixels right of the sheet, then the controls
    // in the template's arrangement, Open below the compass; nothing covers the picture.
    void FitClientArea();
    // "walker.flc - Kovalin (truncated, 2×, paused, reload failed)"; "Kovalin" before a file is
    // chosen.
    void UpdateTitle();
    // The timer's period: the file's own delay over the speed.
    void StartTimer();
    // The common Open dialog: the chosen path, or nothing when cancelled.
    std::optional<CString> AskForFile();
    // Opens the file here when no file has been chosen, else in the next dialog.
    void OpenHereOrNext(const CString& strPath);
    // Called at every tick of the file's own timer: a change of the open file on disk, once it
    // has held still for one look, reloads it.
    void WatchFile();

    // What the open file was on disk when last loaded and when last looked at.
    struct CFileStamp {
        bool bExists = false;
        unsigned long long nDevice = 0, nInode = 0, nSize = 0;
        long long nModifiedNs = 0;
        bool operator==(const CFileStamp&) const = default;
    };
    static CFileStamp StampOf(const CString& strPath);
    CFileStamp m_stampLoaded;   // the file as last loaded, or as last failed to load
    CFileStamp m_stampSeen;     // the file at the last look
    BOOL m_bReloadFailed = FALSE;

    CSize m_sizeTemplate;
    // Each control's rectangle in the template, in client pixels, in template order.
    std::vector<std::pair<int, CRect>> m_templateRects;
};
