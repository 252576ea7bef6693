#include "app/viewer_dlg.h"

#include "app/about_dlg.h"
#include "app/viewer_app.h"
#include "sheet/compass.h"

int g_nDirection = 0;
int g_nTick = 0;
int g_bInTimer = 0;

namespace {

constexpr UINT_PTR kAnimationTimer = 1;

// The compass buttons and the sheet rows they play. A grid holds its directions counter-clockwise
// from south-west (row 0 SW ... 7 W), so the buttons, listed clockwise from north, do not run in
// row order.
struct CDirectionButton {
    int nID;
    int nRow;
};
constexpr CDirectionButton kDirectionButtons[] = {
    {IDC_N, CompassRowFromName("N")},   {IDC_NE, CompassRowFromName("NE")}, {IDC_E, CompassRowFromName("E")},
    {IDC_SE, CompassRowFromName("SE")}, {IDC_S, CompassRowFromName("S")},   {IDC_SW, CompassRowFromName("SW")},
    {IDC_W, CompassRowFromName("W")},   {IDC_NW, CompassRowFromName("NW")},
};

}  // namespace

BEGIN_MESSAGE_MAP(CViewerDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_OPEN, &CViewerDlg::OnBnClickedOpen)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_N, IDC_NW, &CViewerDlg::OnBnClickedDirection)
    ON_WM_TIMER()
    ON_MESSAGE(WM_KOVALIN_OPENFILE, &CViewerDlg::OnOpenFileMessage)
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
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // A file named on the command line is opened once the dialog runs, as if chosen with Open.
    auto* pApp = dynamic_cast<CViewerApp*>(AfxGetApp());
    if (pApp != nullptr && !pApp->m_strFileToOpen.IsEmpty())
        PostMessage(WM_KOVALIN_OPENFILE);
    return TRUE;
}

void CViewerDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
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
    // The default painting erased the sheet; a built sheet is put back whole.
    if (m_sheet.m_hObject != nullptr)
        PaintSheet();
}

HCURSOR CViewerDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CViewerDlg::OnBnClickedOpen()
{
    CFileDialog dlg(TRUE, ".flc", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "", this);
    if (dlg.DoModal() != IDOK)
        return;
    OpenFile(dlg.GetPathName());
}

void CViewerDlg::OpenFile(const CString& strPath)
{
    // One file per run: Open stays disabled whatever loading does.
    m_btnOpen.EnableWindow(FALSE);
    m_unknownChunkBox.m_bShown = FALSE;
    m_flic.m_pReporter = &m_unknownChunkBox;
    m_flic.Load(strPath);
    m_sheet.Build(&m_flic);
    PaintSheet();
    m_nTimer = static_cast<UINT>(SetTimer(kAnimationTimer, static_cast<UINT>(m_flic.GetFrameDelayMs()), nullptr));
}

void CViewerDlg::PaintSheet()
{
    PaintWindow([this](CDC& dc) { m_view.PaintSheet(dc); });
}

void CViewerDlg::PaintWindow(const std::function<void(CDC& dc)>& paint)
{
    CDC* pDC = GetDC();
    if (pDC == nullptr)
        return;
    paint(*pDC);
    ReleaseDC(pDC);
}

LRESULT CViewerDlg::OnOpenFileMessage(WPARAM, LPARAM)
{
    auto* pApp = dynamic_cast<CViewerApp*>(AfxGetApp());
    if (pApp == nullptr || pApp->m_strFileToOpen.IsEmpty() || !m_btnOpen.IsWindowEnabled())
        return 0;
    const CString strPath = pApp->m_strFileToOpen;
    pApp->m_strFileToOpen.Empty();
    OpenFile(strPath);
    return 0;
}

void CViewerDlg::OnBnClickedDirection(UINT nID)
{
    for (const CDirectionButton& button : kDirectionButtons) {
        if (button.nID == static_cast<int>(nID))
            g_nDirection = button.nRow;
    }
}

void CViewerDlg::OnTimer(UINT_PTR nIDEvent)
{
    // Counted in unsigned arithmetic, so the counter wraps instead of overflowing.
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
    PaintWindow([this](CDC& dc) { m_view.PaintCell(dc, static_cast<unsigned>(g_nTick), g_nDirection); });
}
