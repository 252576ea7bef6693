#include "app/viewer_dlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "app/about_dlg.h"
#include "app/viewer_app.h"
#include "flic/compass.h"

int g_nDirection = 0;
int g_nTick = 0;
int g_bInTimer = 0;

namespace {

constexpr UINT_PTR kAnimationTimer = 1;
// Looks at the open file on disk, at its own pace whatever the animation's speed or pause. Its
// id lies apart from the small ones, whose ticks count as the animation's.
constexpr UINT_PTR kFileWatchTimer = 0x4B57;
// How often the open file is looked at: a change, seen at one look and still at the next, is
// reloaded within two periods.
constexpr UINT kFileLookPeriodMs = 250;
// Posted when the open file has changed on disk and held still since.
constexpr UINT WM_KOVALIN_RELOAD = WM_APP + 1;
// The least of the sheet that shows beside the cell before the cell scrolls with it.
constexpr int kMinSheetView = 160;

// The compass buttons, the sheet rows they play, and their number-pad keys with Num Lock on and
// off. A grid holds its directions counter-clockwise from south-west (row 0 SW ... 7 W), so the
// buttons, listed clockwise from north, do not run in row order; the keys sit on the pad where
// the buttons sit on the compass (8 north, 9 north-east ...). With Num Lock off the pad's keys
// are the arrows, Page Up/Down, Home and End, told from the dedicated ones by not being extended.
struct CDirectionButton {
    int nID;
    int nRow;
    UINT nNumPadKey;
    UINT nNavigationKey;
};
constexpr CDirectionButton kDirectionButtons[] = {
    {IDC_N, CompassRowFromName("N"), VK_NUMPAD0 + 8, VK_UP},
    {IDC_NE, CompassRowFromName("NE"), VK_NUMPAD0 + 9, VK_PRIOR},
    {IDC_E, CompassRowFromName("E"), VK_NUMPAD0 + 6, VK_RIGHT},
    {IDC_SE, CompassRowFromName("SE"), VK_NUMPAD0 + 3, VK_NEXT},
    {IDC_S, CompassRowFromName("S"), VK_NUMPAD0 + 2, VK_DOWN},
    {IDC_SW, CompassRowFromName("SW"), VK_NUMPAD0 + 1, VK_END},
    {IDC_W, CompassRowFromName("W"), VK_NUMPAD0 + 4, VK_LEFT},
    {IDC_NW, CompassRowFromName("NW"), VK_NUMPAD0 + 7, VK_HOME},
};

// A key as the table names it: the virtual key, and whether Ctrl is held with it.
struct CCommandKey {
    UINT nVirtKey = 0;
    bool bCtrl = false;
};

// The viewer's commands, after About in the system menu in this order. Each row serves its menu
// item and its keys alike; canAct says when it can act, which greys the item out otherwise, and
// isChecked, when given, shows the item checked.
struct CViewerCommand {
    UINT nID;
    UINT nString;
    CCommandKey keys[2];
    void (*act)(CViewerDlg& dlg);
    bool (*canAct)(const CViewerDlg& dlg);
    bool (*isChecked)(const CViewerDlg& dlg);
};

bool IsPlaying(const CViewerDlg& dlg) { return dlg.m_nTimer != 0; }

const CViewerCommand kCommands[] = {
    {IDM_OPENANOTHER, IDS_OPENANOTHER, {{'O', true}}, [](CViewerDlg& dlg) { dlg.OpenAnotherFile(); },
     [](const CViewerDlg&) { return true; }, nullptr},
    {IDM_RELOAD, IDS_RELOAD, {{VK_F5}}, [](CViewerDlg& dlg) { dlg.Reload(); },
     [](const CViewerDlg& dlg) { return !dlg.m_strPath.IsEmpty(); }, nullptr},
    {IDM_PAUSE, IDS_PAUSE, {{'P'}}, [](CViewerDlg& dlg) { dlg.TogglePause(); }, IsPlaying,
     [](const CViewerDlg& dlg) { return dlg.m_bPaused != FALSE; }},
    {IDM_STEPFORWARD, IDS_STEPFORWARD, {{VK_OEM_PERIOD}}, [](CViewerDlg& dlg) { dlg.StepColumn(1); },
     [](const CViewerDlg& dlg) { return IsPlaying(dlg) && dlg.m_bPaused; }, nullptr},
    {IDM_STEPBACK, IDS_STEPBACK, {{VK_OEM_COMMA}}, [](CViewerDlg& dlg) { dlg.StepColumn(-1); },
     [](const CViewerDlg& dlg) { return IsPlaying(dlg) && dlg.m_bPaused; }, nullptr},
    {IDM_FASTER, IDS_FASTER, {{VK_OEM_6}}, [](CViewerDlg& dlg) { dlg.ChangeSpeed(1); },
     [](const CViewerDlg& dlg) { return IsPlaying(dlg) && dlg.m_nSpeedStep < CViewerDlg::kMaxSpeedStep; }, nullptr},
    {IDM_SLOWER, IDS_SLOWER, {{VK_OEM_4}}, [](CViewerDlg& dlg) { dlg.ChangeSpeed(-1); },
     [](const CViewerDlg& dlg) { return IsPlaying(dlg) && dlg.m_nSpeedStep > CViewerDlg::kMinSpeedStep; }, nullptr},
    {IDM_ZOOMIN, IDS_ZOOMIN, {{VK_OEM_PLUS, true}, {VK_ADD, true}},
     [](CViewerDlg& dlg) { dlg.SetZoom(dlg.m_view.GetZoom() + 1); },
     [](const CViewerDlg& dlg) { return IsPlaying(dlg) && dlg.m_view.GetZoom() < CSheetView::kMaxZoom; }, nullptr},
    {IDM_ZOOMOUT, IDS_ZOOMOUT, {{VK_OEM_MINUS, true}, {VK_SUBTRACT, true}},
     [](CViewerDlg& dlg) { dlg.SetZoom(dlg.m_view.GetZoom() - 1); },
     [](const CViewerDlg& dlg) { return IsPlaying(dlg) && dlg.m_view.GetZoom() > CSheetView::kMinZoom; }, nullptr},
    {IDM_ZOOMRESET, IDS_ZOOMRESET, {{'0', true}, {VK_NUMPAD0, true}}, [](CViewerDlg& dlg) { dlg.SetZoom(1); },
     [](const CViewerDlg& dlg) { return IsPlaying(dlg) && dlg.m_view.GetZoom() != CSheetView::kMinZoom; }, nullptr},
};

}  // namespace

BEGIN_MESSAGE_MAP(CViewerDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_SETTINGCHANGE()
    ON_BN_CLICKED(IDC_OPEN, &CViewerDlg::OnBnClickedOpen)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_N, IDC_NW, &CViewerDlg::OnBnClickedDirection)
    ON_WM_TIMER()
    ON_MESSAGE(WM_DROPFILES, &CViewerDlg::OnDropFiles)
    ON_MESSAGE(WM_KOVALIN_RELOAD, &CViewerDlg::OnReloadMessage)
END_MESSAGE_MAP()

CViewerDlg::CViewerDlg(CWnd* pParent) : CDialog(IDD, pParent), m_view(m_sheet, m_flic)
{
    m_hIcon = AfxGetApp() != nullptr ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr;
    m_nTimer = 0;
}

CViewerDlg::~CViewerDlg()
{
    if (m_nTimer != 0)
        ::KillTimer(m_hWnd, m_nTimer);
}

void CViewerDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OPEN, m_btnOpen);
}

BOOL CViewerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != nullptr) {
        CString strAboutMenu;
        const BOOL bNameValid = AfxLoadString(IDS_ABOUTBOX, strAboutMenu);
        if (bNameValid && !strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
        // The keys' actions, so that they can be found without the manual.
        pSysMenu->AppendMenu(MF_SEPARATOR);
        for (const CViewerCommand& command : kCommands) {
            CString strItem;
            if (AfxLoadString(command.nString, strItem))
                pSysMenu->AppendMenu(MF_STRING, command.nID, strItem);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    CRect rcClient;
    GetClientRect(&rcClient);
    m_sizeTemplate = rcClient.Size();
    for (const int nID : {IDOK, IDCANCEL, IDC_OPEN, IDC_N, IDC_NE, IDC_E, IDC_SE, IDC_S, IDC_SW, IDC_W, IDC_NW}) {
        if (CWnd* pControl = GetDlgItem(nID)) {
            CRect rc;
            pControl->GetWindowRect(&rc);
            m_templateRects.emplace_back(nID, rc);
        }
    }
    FitClientArea();
    UpdateActions();

    DragAcceptFiles();
    // A file named on the command line is opened as if chosen with Open, before the window first
    // shows, so that its first painting carries the sheet.
    auto* pApp = dynamic_cast<CViewerApp*>(AfxGetApp());
    if (pApp != nullptr && !pApp->m_strFileToOpen.IsEmpty()) {
        const CString strPath = pApp->m_strFileToOpen;
        pApp->m_strFileToOpen.Empty();
        // Taken once, by the dialog of the file it loads.
        std::unique_ptr<CSheetPreload> pPreload = std::move(pApp->m_pPreload);
        OpenFile(strPath, pPreload != nullptr && pPreload->GetPath() == strPath ? pPreload.get() : nullptr);
    }
    return TRUE;
}

BOOL CViewerDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN || !IsWindowEnabled())
        return CDialog::PreTranslateMessage(pMsg);
    const auto nKey = static_cast<UINT>(pMsg->wParam);
    const bool bCtrl = GetKeyState(VK_CONTROL) < 0;
    for (const CViewerCommand& command : kCommands) {
        for (const CCommandKey& key : command.keys) {
            if (key.nVirtKey != 0 && key.nVirtKey == nKey && key.bCtrl == bCtrl) {
                RunCommand(command.nID);
                return TRUE;
            }
        }
    }
    if (bCtrl)
        return CDialog::PreTranslateMessage(pMsg);
    const bool bExtended = (pMsg->lParam & KF_EXTENDED_LPARAM) != 0;
    // The dedicated Page Up, Page Down, Home and End keys scroll the picture (with Shift, Page Up
    // and Down sideways); the number pad's keep choosing directions.
    if (bExtended && (nKey == VK_PRIOR || nKey == VK_NEXT)) {
        ScrollClient(GetKeyState(VK_SHIFT) < 0 ? SB_HORZ : SB_VERT, nKey == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
        return TRUE;
    }
    if (bExtended && (nKey == VK_HOME || nKey == VK_END)) {
        for (const int nBar : {SB_HORZ, SB_VERT})
            ScrollClient(nBar, nKey == VK_HOME ? SB_TOP : SB_BOTTOM);
        return TRUE;
    }
    for (const CDirectionButton& button : kDirectionButtons) {
        if (nKey == button.nNumPadKey || (nKey == button.nNavigationKey && !bExtended)) {
            // As a click on the button: nothing when it is disabled.
            CWnd* pButton = GetDlgItem(button.nID);
            if (pButton != nullptr && pButton->IsWindowEnabled())
                OnBnClickedDirection(static_cast<UINT>(button.nID));
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CViewerDlg::RunCommand(UINT nID)
{
    for (const CViewerCommand& command : kCommands) {
        if (command.nID != nID)
            continue;
        // A command that cannot act does nothing, from its key as from its greyed item.
        if (command.canAct(*this)) {
            command.act(*this);
            UpdateActions();
        }
        return TRUE;
    }
    return FALSE;
}

void CViewerDlg::UpdateActions()
{
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        for (const CViewerCommand& command : kCommands) {
            pSysMenu->EnableMenuItem(command.nID, command.canAct(*this) ? MF_ENABLED : MF_GRAYED);
            const bool bChecked = command.isChecked != nullptr && command.isChecked(*this);
            pSysMenu->CheckMenuItem(command.nID, bChecked ? MF_CHECKED : MF_UNCHECKED);
        }
    }
    // An ordinary animation has one direction; the button of the row that plays is checked.
    for (const CDirectionButton& button : kDirectionButtons) {
        if (CWnd* pButton = GetDlgItem(button.nID)) {
            pButton->EnableWindow(!m_flic.IsOrdinary());
            pButton->SendMessage(BM_SETCHECK, button.nRow == g_nDirection ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void CViewerDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        return;
    }
    if (!RunCommand(nID & 0xFFF0))
        CDialog::OnSysCommand(nID, lParam);
}

void CViewerDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
        return;
    }
    CDialog::OnPaint();
    // The default painting erased the sheet; a built sheet is put back whole. A grid's animation
    // cell comes back with the next tick; an ordinary file's frame, which is its whole picture,
    // at once.
    if (m_sheet.m_hObject != nullptr)
        PaintSheet();
    else if (m_nTimer != 0 && m_view.IsOrdinary())
        PaintCell();
}

HCURSOR CViewerDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CViewerDlg::OnSettingChange(UINT uFlags, LPCSTR)
{
    if (uFlags == SPI_SETNONCLIENTMETRICS)
        FitClientArea();
}

void CViewerDlg::OnBnClickedOpen()
{
    if (const std::optional<CString> path = AskForFile())
        OpenFile(*path);
}

std::optional<CString> CViewerDlg::AskForFile()
{
    CFileDialog dlg(TRUE, ".flc", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "", this);
    if (dlg.DoModal() != IDOK)
        return std::nullopt;
    return dlg.GetPathName();
}

void CViewerDlg::OpenAnotherFile()
{
    if (const std::optional<CString> path = AskForFile())
        OpenHereOrNext(*path);
}

void CViewerDlg::OpenHereOrNext(const CString& strPath)
{
    if (m_strPath.IsEmpty()) {
        OpenFile(strPath);
        return;
    }
    // This dialog keeps its one file; the next one opens the new file where this one stands.
    m_strNextFile = strPath;
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    m_ptNextPlace = CPoint(rcWindow.left, rcWindow.top);
    EndDialog(IDCANCEL);
}

LRESULT CViewerDlg::OnDropFiles(WPARAM wParam, LPARAM)
{
    CString strPath;
    if (DragQueryFile(reinterpret_cast<HDROP>(wParam), 0, strPath) > 0)
        OpenHereOrNext(strPath);
    return 0;
}

void CViewerDlg::PlaceWindow()
{
    if (m_ptPlace)
        MoveWindow(CRect(m_ptPlace->x, m_ptPlace->y, m_ptPlace->x, m_ptPlace->y));
    else
        CDialog::PlaceWindow();
}

void CViewerDlg::OpenFile(const CString& strPath, CSheetPreload* pPreload)
{
    // One file per dialog: Open stays disabled whatever loading does.
    m_btnOpen.EnableWindow(FALSE);
    m_strPath = strPath;
    m_stampLoaded = StampOf(strPath);
    m_stampSeen = m_stampLoaded;
    UpdateActions();
    m_unknownChunkBox.m_bShown = FALSE;
    if (pPreload != nullptr) {
        pPreload->Take(m_flic, m_sheet, &m_unknownChunkBox);
    } else {
        m_flic.Load(strPath, &m_unknownChunkBox);
        m_sheet.Build(&m_flic);
    }
    const std::string& path = strPath.str();
    const std::size_t slash = path.find_last_of('/');
    m_strFileTitle = slash == std::string::npos ? path : path.substr(slash + 1);
    UpdateTitle();
    FitClientArea();
    if (!m_ptPlace)
        CenterWindow();
    StartTimer();
    SetTimer(kFileWatchTimer, kFileLookPeriodMs, nullptr);
    // Before the window first shows, its first painting (OnPaint) puts up the sheet, or an
    // ordinary file's first frame; painting it here too would only double the work.
    if (IsWindowVisible()) {
        PaintSheet();
        // An ordinary file's first frame shows now, not one frame's delay later.
        if (m_view.IsOrdinary())
            PaintCell();
    }
    UpdateActions();
}

void CViewerDlg::Reload()
{
    m_stampLoaded = StampOf(m_strPath);
    m_stampSeen = m_stampLoaded;
    try {
        // Loaded aside first, so that a file that does not load leaves the picture as it was;
        // then handed over, neither loaded nor built twice.
        CFlicFile flic;
        flic.Load(m_strPath);
        CSpriteSheetPixels pixels = CSpriteSheet::MakePixels(&flic);
        m_flic = std::move(flic);
        m_sheet.TakePixels(std::move(pixels));
    } catch (...) {
        // Said once for this state of the file: the next look finds it as it was.
        m_bReloadFailed = TRUE;
        UpdateTitle();
        AfxReportCurrentException();
        return;
    }
    m_bReloadFailed = FALSE;
    UpdateTitle();
    FitClientArea();
    Invalidate(TRUE);
    // The direction and the step are the globals'; the zoom, speed and pause are kept here.
    StartTimer();
    UpdateActions();
}

LRESULT CViewerDlg::OnReloadMessage(WPARAM, LPARAM)
{
    if (!(StampOf(m_strPath) == m_stampLoaded))
        Reload();
    return 0;
}

CViewerDlg::CFileStamp CViewerDlg::StampOf(const CString& strPath)
{
    CFileStamp stamp;
    struct stat status {};
    if (strPath.IsEmpty() || ::stat(strPath.GetString(), &status) != 0)
        return stamp;
    stamp.bExists = true;
    stamp.nDevice = static_cast<unsigned long long>(status.st_dev);
    stamp.nInode = static_cast<unsigned long long>(status.st_ino);
    stamp.nSize = static_cast<unsigned long long>(status.st_size);
    stamp.nModifiedNs = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    return stamp;
}

void CViewerDlg::WatchFile()
{
    if (m_strPath.IsEmpty())
        return;
    // A rewrite in place or a rename over the file changes its stamp; a file still being
    // written is reloaded once it has held still from one look to the next.
    const CFileStamp stamp = StampOf(m_strPath);
    const bool bStill = stamp == m_stampSeen;
    m_stampSeen = stamp;
    if (bStill && stamp.bExists && !(stamp == m_stampLoaded))
        PostMessage(WM_KOVALIN_RELOAD);
}

void CViewerDlg::StartTimer()
{
    const int nDelay = std::max(m_flic.GetFrameDelayMs(), 1);
    const int nPeriod = m_nSpeedStep >= 0 ? nDelay >> m_nSpeedStep : nDelay << -m_nSpeedStep;
    m_nTimer = static_cast<UINT>(SetTimer(kAnimationTimer, static_cast<UINT>(std::max(nPeriod, 1)), nullptr));
}

void CViewerDlg::FitClientArea()
{
    // The template's controls but Open form a column at its right; Open joins them below the
    // compass, so that it never covers the sheet's top left corner.
    CRect rcColumn;
    for (const auto& [nID, rc] : m_templateRects) {
        if (nID != IDC_OPEN)
            rcColumn.UnionRect(&rcColumn, &rc);
    }
    const int cxMargin = m_sizeTemplate.cx - rcColumn.right;
    const int cyGap = rcColumn.top;
    CRect rcOpen;
    for (const auto& [nID, rc] : m_templateRects) {
        if (nID == IDC_OPEN)
            rcOpen = CRect(CPoint(rcColumn.left + (rcColumn.Width() - rc.Width()) / 2, rcColumn.bottom + cyGap), rc.Size());
    }
    CRect rcControls;
    rcControls.UnionRect(&rcColumn, &rcOpen);

    // The picture scrolls in its own region: a grid's sheet, an ordinary file's frame. A grid's
    // cell stays in view beside it while the screen has room for the cell and the controls
    // with some of the sheet; a cell larger than that scrolls with the sheet.
    const CRect rcSheet = m_view.GetSheetRect();
    const CRect rcCell = m_view.GetCellRect();
    const int xPainted = std::max<int>(rcSheet.right, rcCell.right);
    const int cyPainted = std::max<int>(rcSheet.bottom, rcCell.bottom);
    const CSize room = AfxGetClientRoom(m_hWnd);
    const bool bUnbounded = room.cx <= 0 || room.cy <= 0;
    const int cxFixedWithCell = CSheetView::kCellGap + rcCell.Width() + CSheetView::kCellGap + rcControls.Width() + cxMargin;
    const bool bCellInView = bUnbounded ||
                             (cxFixedWithCell + kMinSheetView <= room.cx && rcCell.Height() <= room.cy);
    const int cxScrolled = m_view.IsOrdinary() || !bCellInView ? xPainted : rcSheet.right;

    // Where the template's size has room on the screen and holds the picture, the controls keep
    // their places; otherwise they follow the picture at the template's gap.
    const bool bTemplateFits = bUnbounded || (m_sizeTemplate.cx <= room.cx && m_sizeTemplate.cy <= room.cy);
    int xColumn = xPainted + CSheetView::kCellGap;
    if (bTemplateFits)
        xColumn = std::max<int>(xColumn, rcControls.left);
    const int dx = xColumn - rcControls.left;
    for (const auto& [nID, rc] : m_templateRects) {
        if (CWnd* pControl = GetDlgItem(nID)) {
            CRect rcPlaced = nID == IDC_OPEN ? rcOpen : rc;
            rcPlaced.left += dx;
            rcPlaced.right += dx;
            pControl->MoveWindow(rcPlaced);
        }
    }
    int cx = rcControls.right + dx + cxMargin;
    int cy = std::max<int>(cyPainted, rcControls.bottom + cyGap);
    if (bTemplateFits) {
        cx = std::max<int>(cx, m_sizeTemplate.cx);
        cy = std::max<int>(cy, m_sizeTemplate.cy);
    }
    SetClientSize(cx, cy, cxScrolled);
}

void CViewerDlg::PaintSheet()
{
    PaintWindow([this](CDC& dc) { m_view.PaintSheet(dc); });
}

void CViewerDlg::PaintCell()
{
    PaintWindow([this](CDC& dc) { m_view.PaintCell(dc, static_cast<unsigned>(g_nTick), g_nDirection); });
}

void CViewerDlg::PaintWindow(const std::function<void(CDC& dc)>& paint)
{
    CDC* pDC = GetDC();
    if (pDC == nullptr)
        return;
    paint(*pDC);
    ReleaseDC(pDC);
}

void CViewerDlg::OnBnClickedDirection(UINT nID)
{
    for (const CDirectionButton& button : kDirectionButtons) {
        if (button.nID == static_cast<int>(nID))
            g_nDirection = button.nRow;
    }
    UpdateActions();
}

void CViewerDlg::TogglePause()
{
    m_bPaused = !m_bPaused;
    UpdateTitle();
}

void CViewerDlg::StepColumn(int nDelta)
{
    const int nSteps = m_view.GetStepCount();
    if (nSteps <= 0)
        return;
    // The column is the counter's remainder: stepping back from column 0 goes to the last one.
    auto nTick = static_cast<unsigned>(g_nTick);
    if (nDelta > 0)
        nTick += 1U;
    else if (nTick % static_cast<unsigned>(nSteps) == 0)
        nTick += static_cast<unsigned>(nSteps) - 1U;
    else
        nTick -= 1U;
    g_nTick = static_cast<int>(nTick);
    PaintCell();
}

void CViewerDlg::ChangeSpeed(int nDelta)
{
    m_nSpeedStep = std::clamp(m_nSpeedStep + nDelta, kMinSpeedStep, kMaxSpeedStep);
    StartTimer();
    UpdateTitle();
}

void CViewerDlg::SetZoom(int nZoom)
{
    m_view.SetZoom(nZoom);
    FitClientArea();
    Invalidate(TRUE);
}

void CViewerDlg::UpdateTitle()
{
    std::string title = m_strFileTitle.IsEmpty() ? "Kovalin" : m_strFileTitle.str() + " - Kovalin";
    std::string state;
    if (m_nSpeedStep != 0) {
        static const char* const kSpeeds[] = {"1/4", "1/2", "1", "2", "4"};
        state = std::string(kSpeeds[m_nSpeedStep - kMinSpeedStep]) + "\xC3\x97";  // U+00D7, the times sign
    }
    // An ordinary file that ends inside a frame plays the frames it holds.
    if (m_flic.TruncatedAt() >= 0)
        state = state.empty() ? "truncated" : "truncated, " + state;
    for (const auto& [bOn, pszWord] : {std::pair{m_bPaused != FALSE, "paused"}, std::pair{m_bReloadFailed != FALSE, "reload failed"}}) {
        if (bOn)
            state += (state.empty() ? "" : ", ") + std::string(pszWord);
    }
    if (!state.empty())
        title += " (" + state + ")";
    SetWindowText(title.c_str());
}

void CViewerDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kFileWatchTimer) {
        WatchFile();
        return;
    }
    // Counted in unsigned arithmetic, so the counter wraps instead of overflowing. While paused
    // the counter stands, so resuming goes on from the column shown.
    if (!m_bPaused)
        g_nTick = static_cast<int>(static_cast<unsigned>(g_nTick) + 1U);
    // A tick may arrive while another paints: a message box or a modal loop run from inside a
    // painting dispatches timer messages too. Such a tick is counted and paints nothing.
    if (g_bInTimer)
        return;
    g_bInTimer = 1;
    // Cleared on every way out, an exception included, so later ticks still paint.
    struct CTickGuard {
        ~CTickGuard() { g_bInTimer = 0; }
    } guard;

    if (nIDEvent != kAnimationTimer)
        return;
    PaintCell();
}
