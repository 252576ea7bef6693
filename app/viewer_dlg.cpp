#include "app/viewer_dlg.h"

#include "app/about_dlg.h"
#include "app/viewer_app.h"

int g_nDirection = 0;
int g_nTick = 0;
int g_bInTimer = 0;

namespace {

constexpr UINT_PTR kAnimationTimer = 1;
constexpr UINT kTickMs = 40;
constexpr int kCellGap = 20;
// The cycle a sheet without columns would be played over.
constexpr unsigned kDefaultCycle = 11;

}  // namespace

BEGIN_MESSAGE_MAP(CViewerDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_OPEN, &CViewerDlg::OnBnClickedOpen)
    ON_BN_CLICKED(IDC_N, &CViewerDlg::OnBnClickedN)
    ON_BN_CLICKED(IDC_NE, &CViewerDlg::OnBnClickedNe)
    ON_BN_CLICKED(IDC_E, &CViewerDlg::OnBnClickedE)
    ON_BN_CLICKED(IDC_SE, &CViewerDlg::OnBnClickedSe)
    ON_BN_CLICKED(IDC_S, &CViewerDlg::OnBnClickedS)
    ON_BN_CLICKED(IDC_SW, &CViewerDlg::OnBnClickedSw)
    ON_BN_CLICKED(IDC_W, &CViewerDlg::OnBnClickedW)
    ON_BN_CLICKED(IDC_NW, &CViewerDlg::OnBnClickedNw)
    ON_WM_TIMER()
    ON_MESSAGE(WM_KOVALIN_OPENFILE, &CViewerDlg::OnOpenFileMessage)
END_MESSAGE_MAP()

CViewerDlg::CViewerDlg(CWnd* pParent) : CDialog(IDD, pParent)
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
    m_nTimer = static_cast<UINT>(SetTimer(kAnimationTimer, kTickMs, nullptr));
}

void CViewerDlg::PaintSheet()
{
    PaintWithSheet([this](CDC& dc, CDC& dcMem) {
        const int cx = m_sheet.m_nCols * m_sheet.m_nWidth;
        const int cy = m_sheet.m_nRows * m_sheet.m_nHeight;
        dc.TransparentBlt(0, 0, cx, cy, &dcMem, 0, 0, cx, cy, m_sheet.m_crTransparent);
    });
}

void CViewerDlg::PaintWithSheet(const std::function<void(CDC& dc, CDC& dcMem)>& paint)
{
    CDC* pDC = GetDC();
    if (pDC == nullptr)
        return;
    CDC dcMem;
    dcMem.CreateCompatibleDC(pDC);
    CBitmap* pOldBitmap = dcMem.SelectObject(&m_sheet);
    paint(*pDC, dcMem);
    dcMem.SelectObject(pOldBitmap);
    dcMem.DeleteDC();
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

void CViewerDlg::OnBnClickedN() { g_nDirection = 5; }
void CViewerDlg::OnBnClickedNe() { g_nDirection = 4; }
void CViewerDlg::OnBnClickedE() { g_nDirection = 3; }
void CViewerDlg::OnBnClickedSe() { g_nDirection = 2; }
void CViewerDlg::OnBnClickedS() { g_nDirection = 1; }
void CViewerDlg::OnBnClickedSw() { g_nDirection = 0; }
void CViewerDlg::OnBnClickedW() { g_nDirection = 7; }
void CViewerDlg::OnBnClickedNw() { g_nDirection = 6; }

void CViewerDlg::OnTimer(UINT_PTR nIDEvent)
{
    // Counted in unsigned arithmetic, so the counter wraps instead of overflowing.
    g_nTick = static_cast<int>(static_cast<unsigned>(g_nTick) + 1U);
    if (g_bInTimer)
        return;
    g_bInTimer = 1;
    // Cleared on every way out, an exception included, so later ticks still paint.
    struct CTickGuard {
        ~CTickGuard() { g_bInTimer = 0; }
    } guard;

    if (nIDEvent != kAnimationTimer)
        return;
    PaintWithSheet([this](CDC& dc, CDC& dcMem) {
        const int nWidth = m_sheet.m_nWidth;
        const int nHeight = m_sheet.m_nHeight;
        const int xCell = m_sheet.m_nCols * nWidth + kCellGap;
        // Every column of the file plays; the unsigned remainder stays in range after wrap-around.
        const unsigned nCycle = m_sheet.m_nCols > 0 ? static_cast<unsigned>(m_sheet.m_nCols) : kDefaultCycle;
        const int nColumn = static_cast<int>(static_cast<unsigned>(g_nTick) % nCycle);
        dc.FillSolidRect(xCell, 0, nWidth, nHeight, RGB(255, 255, 255));
        dc.TransparentBlt(xCell, 0, nWidth, nHeight, &dcMem, nColumn * nWidth, g_nDirection * nHeight, nWidth, nHeight,
                          m_sheet.m_crTransparent);
    });
}
