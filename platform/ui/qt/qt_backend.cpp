// The window layer on Qt 6 Widgets: a QWidget per top-level window that presents its client
// surface, real buttons and labels over it, nested event loops, QTimer timers, Qt's own file
// dialog and message boxes, and the window's system menu as a popup menu.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/ui/backend.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_state.h"
#include "platform/ui/wnd.h"

namespace {

QString ToQString(const CString& s) { return QString::fromLocal8Bit(s.GetString()); }
QString ToQString(LPCSTR psz) { return QString::fromLocal8Bit(psz != nullptr ? psz : ""); }
CString FromQString(const QString& s) { return CString(QFile::encodeName(s).toStdString()); }

QRect ToQRect(const CRect& rc) { return QRect(rc.left, rc.top, rc.Width(), rc.Height()); }
CRect FromQRect(const QRect& rc) { return CRect(rc.x(), rc.y(), rc.x() + rc.width(), rc.y() + rc.height()); }

QImage ImageFromIcon(HICON hIcon)
{
    const CSize size = AfxGetIconSize(hIcon);
    const std::vector<DWORD> argb = AfxGetIconARGB(hIcon);
    if (size.cx <= 0 || size.cy <= 0 || argb.size() < static_cast<std::size_t>(size.cx) * size.cy)
        return QImage();
    QImage image(size.cx, size.cy, QImage::Format_ARGB32);
    for (int y = 0; y < size.cy; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.cx; ++x)
            row[x] = argb[static_cast<std::size_t>(y) * size.cx + x];
    }
    return image;
}

QWidget* Widget(HWND hWnd) { return IsWindow(hWnd) ? static_cast<QWidget*>(hWnd->pNative) : nullptr; }

void ShowSystemMenu(HWND hWnd, const QPoint& ptGlobal, bool bByMouse)
{
    if (!IsWindow(hWnd) || !hWnd->pSystemMenu || !hWnd->bEnabled)
        return;
    QMenu menu;
    menu.setObjectName(QStringLiteral("kovalinSystemMenu"));
    for (const CMenuItem& item : hWnd->pSystemMenu->items) {
        if ((item.nFlags & MF_SEPARATOR) != 0) {
            menu.addSeparator();
            continue;
        }
        QAction* pAction = menu.addAction(ToQString(item.strText));
        pAction->setEnabled((item.nFlags & (MF_GRAYED | MF_DISABLED)) == 0);
        pAction->setData(QVariant::fromValue(static_cast<qulonglong>(item.nID)));
    }
    QAction* pChosen = menu.exec(ptGlobal);
    if (pChosen == nullptr || !IsWindow(hWnd))
        return;
    const auto nID = static_cast<WPARAM>(pChosen->data().toULongLong());
    const LPARAM lParam = bByMouse ? static_cast<LPARAM>((ptGlobal.x() & 0xFFFF) | (ptGlobal.y() & 0xFFFF) << 16) : 0;
    AfxDispatchMessage(hWnd, WM_SYSCOMMAND, nID, lParam);
}

// A top-level window: shows the retained client surface and turns the user's input into
// messages.
class CQtWindow : public QWidget {
public:
    CQtWindow(HWND hWnd, Qt::WindowFlags flags) : QWidget(nullptr, flags), m_hWnd(hWnd)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("kovalinWindow"));
        setProperty("kovalinHwnd", QVariant::fromValue(reinterpret_cast<quintptr>(hWnd)));
    }

protected:
    void paintEvent(QPaintEvent* pEvent) override
    {
        if (!IsWindow(m_hWnd))
            return;
        const CSurface& surface = m_hWnd->surface;
        if (surface.IsEmpty())
            return;
        const QImage image(reinterpret_cast<const uchar*>(surface.GetBits()), surface.GetWidth(), surface.GetHeight(),
                           static_cast<qsizetype>(surface.GetWidth()) * 4, QImage::Format_RGB32);
        QPainter painter(this);
        painter.drawImage(pEvent->rect(), image, pEvent->rect());
    }

    void keyPressEvent(QKeyEvent* pEvent) override
    {
        const int key = pEvent->key();
        const bool bShift = (pEvent->modifiers() & Qt::ShiftModifier) != 0;
        if (key == Qt::Key_Escape) {
            AfxDispatchMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter presses the focused push button, else the default one.
            if (auto* pButton = qobject_cast<QPushButton*>(focusWidget()); pButton != nullptr && pButton->isEnabled())
                pButton->click();
            else
                AfxDispatchMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(DefaultButtonId(), BN_CLICKED), 0);
        } else if (key == Qt::Key_F10 && bShift) {
            ShowSystemMenu(m_hWnd, mapToGlobal(QPoint(0, 0)), false);
        } else {
            QWidget::keyPressEvent(pEvent);
            return;
        }
        pEvent->accept();
    }

    void contextMenuEvent(QContextMenuEvent* pEvent) override
    {
        const bool bByMouse = pEvent->reason() == QContextMenuEvent::Mouse;
        ShowSystemMenu(m_hWnd, bByMouse ? pEvent->globalPos() : mapToGlobal(QPoint(0, 0)), bByMouse);
        pEvent->accept();
    }

    void changeEvent(QEvent* pEvent) override
    {
        // Coming back from the taskbar, the window paints itself again, as the system's do.
        if (pEvent->type() == QEvent::WindowStateChange) {
            const auto* pChange = static_cast<QWindowStateChangeEvent*>(pEvent);
            if ((pChange->oldState() & Qt::WindowMinimized) != 0 && !isMinimized()) {
                if (CWnd* pWnd = CWnd::FromHandle(m_hWnd))
                    pWnd->Invalidate(TRUE);
            }
        }
        QWidget::changeEvent(pEvent);
    }

    void closeEvent(QCloseEvent* pEvent) override
    {
        // The window goes only when the program destroys it; the close box asks for it.
        pEvent->ignore();
        if (IsWindowEnabled(m_hWnd))
            AfxDispatchMessage(m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

private:
    int DefaultButtonId() const
    {
        if (!IsWindow(m_hWnd))
            return IDOK;
        for (HWND hChild : m_hWnd->children) {
            if (hChild->kind == CWindowKind::Button && (hChild->dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return hChild->nID;
        }
        return IDOK;
    }

    HWND m_hWnd;
};

// Qt warns at every start when the session names no runtime folder (XDG_RUNTIME_DIR), as under
// xvfb-run or a plain ssh login, and then uses one of its own. Kovalin keeps nothing there, so
// that one message is dropped; every other goes to the handler Qt had.
QtMessageHandler g_pfnPreviousQtHandler = nullptr;

void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_pfnPreviousQtHandler != nullptr)
        g_pfnPreviousQtHandler(type, context, message);
}

class CQtBackend;
CQtBackend*& TheBackend();

class CQtBackend final : public CWindowBackend {
public:
    CQtBackend(int& argc, char** argv)
    {
        if (QApplication::instance() == nullptr) {
            if (g_pfnPreviousQtHandler == nullptr)
                g_pfnPreviousQtHandler = qInstallMessageHandler(FilterQtMessages);
            m_pApp = std::make_unique<QApplication>(argc, argv);
        }
        QApplication::setQuitOnLastWindowClosed(false);
    }

    ~CQtBackend() override
    {
        if (TheBackend() == this)
            TheBackend() = nullptr;
        for (auto& [key, pTimer] : m_timers)
            delete pTimer;
    }

    void CreateWindow(HWND hWnd) override
    {
        if (hWnd->kind == CWindowKind::TopLevel)
            CreateTopLevel(hWnd);
        else
            CreateControl(hWnd);
    }

    void DestroyWindow(HWND hWnd) override
    {
        if (auto it = m_loops.find(hWnd); it != m_loops.end())
            it->second->exit(0);
        m_ended.erase(hWnd);
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->first.first == hWnd) {
                delete it->second;
                it = m_timers.erase(it);
            } else {
                ++it;
            }
        }
        QWidget* pWidget = Widget(hWnd);
        hWnd->pNative = nullptr;
        if (pWidget == nullptr)
            return;
        pWidget->disconnect();
        pWidget->hide();
        if (hWnd->kind == CWindowKind::TopLevel)
            delete pWidget;
        else
            pWidget->deleteLater();
    }

    void SetWindowText(HWND hWnd) override
    {
        QWidget* pWidget = Widget(hWnd);
        if (pWidget == nullptr)
            return;
        if (auto* pButton = qobject_cast<QPushButton*>(pWidget))
            pButton->setText(ToQString(hWnd->strText));
        else if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            pLabel->setText(ToQString(hWnd->strText));
        else
            pWidget->setWindowTitle(ToQString(hWnd->strText));
    }

    void SetEnabled(HWND hWnd) override
    {
        if (QWidget* pWidget = Widget(hWnd))
            pWidget->setEnabled(hWnd->bEnabled);
    }

    void SetVisible(HWND hWnd) override
    {
        QWidget* pWidget = Widget(hWnd);
        if (pWidget == nullptr)
            return;
        if (!hWnd->bVisible) {
            pWidget->hide();
            return;
        }
        if (!pWidget->isVisible()) {
            pWidget->show();
            if (hWnd->kind == CWindowKind::TopLevel && QGuiApplication::platformName() != QLatin1String("offscreen")) {
                pWidget->raise();
                pWidget->activateWindow();
            }
        }
    }

    void SetIcon(HWND hWnd) override
    {
        QWidget* pWidget = Widget(hWnd);
        if (pWidget == nullptr || hWnd->kind != CWindowKind::TopLevel)
            return;
        QIcon icon;
        for (HICON hIcon : {hWnd->hIconBig, hWnd->hIconSmall}) {
            const QImage image = ImageFromIcon(hIcon);
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        pWidget->setWindowIcon(icon);
    }

    void SetFocus(HWND hWnd) override
    {
        if (QWidget* pWidget = Widget(hWnd))
            pWidget->setFocus(Qt::OtherFocusReason);
    }

    BOOL IsMinimized(HWND hWnd) const override
    {
        QWidget* pWidget = Widget(hWnd);
        return pWidget != nullptr && pWidget->isMinimized();
    }

    void Minimize(HWND hWnd) override
    {
        if (QWidget* pWidget = Widget(hWnd))
            pWidget->showMinimized();
    }

    void Restore(HWND hWnd) override
    {
        if (QWidget* pWidget = Widget(hWnd))
            pWidget->showNormal();
    }

    void MoveWindow(HWND hWnd, CPoint ptTopLeft) override
    {
        if (QWidget* pWidget = Widget(hWnd)) {
            pWidget->move(ptTopLeft.x, ptTopLeft.y);
            hWnd->rcWindow = FromQRect(pWidget->frameGeometry());
        }
    }

    CRect GetWindowRect(HWND hWnd) const override
    {
        QWidget* pWidget = Widget(hWnd);
        return pWidget != nullptr ? FromQRect(pWidget->frameGeometry()) : CRect();
    }

    CRect GetWorkArea(HWND hWnd) const override
    {
        QWidget* pWidget = Widget(hWnd);
        QScreen* pScreen = pWidget != nullptr && pWidget->screen() != nullptr ? pWidget->screen() : QGuiApplication::primaryScreen();
        return pScreen != nullptr ? FromQRect(pScreen->availableGeometry()) : CRect(0, 0, 1024, 768);
    }

    void PresentSurface(HWND hWnd, const CRect& rcChanged) override
    {
        if (QWidget* pWidget = Widget(hWnd))
            pWidget->update(ToQRect(rcChanged));
    }

    void Post(std::function<void()> fn) override
    {
        QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
    }

    void RunModalLoop(HWND hWnd) override
    {
        if (m_ended.erase(hWnd) != 0)
            return;
        QEventLoop loop;
        m_loops[hWnd] = &loop;
        loop.exec(QEventLoop::DialogExec);
        m_loops.erase(hWnd);
    }

    void EndModalLoop(HWND hWnd) override
    {
        if (auto it = m_loops.find(hWnd); it != m_loops.end())
            it->second->exit(0);
        else
            m_ended.insert(hWnd);
    }

    BOOL StartTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapse) override
    {
        QTimer*& pTimer = m_timers[{hWnd, nIDEvent}];
        if (pTimer == nullptr) {
            pTimer = new QTimer;
            QObject::connect(pTimer, &QTimer::timeout, [hWnd, nIDEvent] {
                AfxDispatchMessage(hWnd, WM_TIMER, static_cast<WPARAM>(nIDEvent), 0);
            });
        }
        pTimer->start(static_cast<int>(std::min<UINT>(nElapse, 0x7FFFFFFF)));
        return TRUE;
    }

    void StopTimer(HWND hWnd, UINT_PTR nIDEvent) override
    {
        if (auto it = m_timers.find({hWnd, nIDEvent}); it != m_timers.end()) {
            it->second->stop();
            it->second->deleteLater();
            m_timers.erase(it);
        }
    }

    std::optional<CString> RunFileDialog(const CFileDialogRequest& request) override
    {
        const bool bOpen = request.bOpenFileDialog != FALSE;
        QFileDialog dialog(nullptr, bOpen ? QStringLiteral("Open") : QStringLiteral("Save As"));
        dialog.setObjectName(QStringLiteral("kovalinFileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // A name that names no file is returned unless the flags ask for an existing one.
        dialog.setFileMode(bOpen && (request.dwFlags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                                                : QFileDialog::AnyFile);
        if (!bOpen && (request.dwFlags & OFN_OVERWRITEPROMPT) == 0)
            dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDirectory(QDir::currentPath());
        if (!request.strDefExt.IsEmpty())
            dialog.setDefaultSuffix(ToQString(request.strDefExt));
        const QStringList filters = NameFilters(request.strFilter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
        } else {
            for (const char* name : {"fileTypeCombo", "fileTypeLabel"}) {
                if (auto* pChild = dialog.findChild<QWidget*>(QString::fromLatin1(name)))
                    pChild->hide();
            }
        }
        if (!request.strFileName.IsEmpty())
            dialog.selectFile(ToQString(request.strFileName));
        SetTransientParent(&dialog, request.hOwner);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty() || files.first().isEmpty())
            return std::nullopt;
        return FromQString(QFileInfo(files.first()).absoluteFilePath());
    }

    int MessageBox(HWND hOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override
    {
        QMessageBox box;
        box.setObjectName(QStringLiteral("kovalinMessageBox"));
        box.setWindowTitle(ToQString(lpszCaption));
        box.setText(ToQString(lpszText));
        box.setTextFormat(Qt::PlainText);
        switch (nType & MB_ICONMASK) {
        case MB_ICONSTOP:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
        }
        switch (nType & MB_TYPEMASK) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        }
        // A box with no owner leaves the program's windows usable, as the system's does; a
        // system-modal one holds them all; an owner is disabled while its box is up.
        if ((nType & MB_SYSTEMMODAL) != 0)
            box.setWindowModality(Qt::ApplicationModal);
        const bool bDisableOwner = IsWindow(hOwner) && IsWindowEnabled(hOwner);
        if (bDisableOwner)
            ::EnableWindow(hOwner, FALSE);
        SetTransientParent(&box, hOwner);
        QEventLoop loop;
        QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
        box.show();
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            box.raise();
            box.activateWindow();
        }
        loop.exec(QEventLoop::DialogExec);
        if (bDisableOwner && IsWindow(hOwner))
            ::EnableWindow(hOwner, TRUE);
        switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return (nType & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
        case QMessageBox::Ok:
            return IDOK;
        default:
            return (nType & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
        }
    }

    int Run() override
    {
        return QApplication::exec();
    }

    void Quit(int nExitCode) override
    {
        QApplication::exit(nExitCode);
    }

private:
    static QStringList NameFilters(const CString& strFilter)
    {
        // "Name|*.a;*.b|Other|*.c||" as the system's dialogs take it.
        QStringList filters;
        const QStringList parts = ToQString(strFilter).split(QLatin1Char('|'));
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            if (parts[i].isEmpty())
                break;
            QString patterns = parts[i + 1];
            patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
            filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
        }
        return filters;
    }

    static void SetTransientParent(QWidget* pWidget, HWND hOwner)
    {
        QWidget* pOwner = Widget(hOwner);
        if (pOwner == nullptr || pOwner->windowHandle() == nullptr)
            return;
        pWidget->winId();
        if (QWindow* pWindow = pWidget->windowHandle())
            pWindow->setTransientParent(pOwner->windowHandle());
    }

    void CreateTopLevel(HWND hWnd)
    {
        const bool bOwned = IsWindow(hWnd->hParent);
        Qt::WindowFlags flags = (bOwned ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if ((hWnd->dwStyle & WS_SYSMENU) != 0) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (!bOwned)
                flags |= Qt::WindowMinimizeButtonHint;
        }
        auto* pWindow = new CQtWindow(hWnd, flags);
        hWnd->pNative = pWindow;
        pWindow->setWindowTitle(ToQString(hWnd->strText));
        if (hWnd->wFontPointSize != 0) {
            QFont font = QApplication::font();
            font.setPointSize(hWnd->wFontPointSize);
            pWindow->setFont(font);
        }
        pWindow->setFixedSize(hWnd->surface.GetWidth(), hWnd->surface.GetHeight());
        pWindow->setEnabled(hWnd->bEnabled);
        if (bOwned)
            SetTransientParent(pWindow, hWnd->hParent);
        SetIcon(hWnd);
    }

    void CreateControl(HWND hWnd)
    {
        QWidget* pParent = Widget(hWnd->hParent);
        if (pParent == nullptr)
            return;
        QWidget* pWidget = nullptr;
        if (hWnd->kind == CWindowKind::Button) {
            auto* pButton = new QPushButton(ToQString(hWnd->strText), pParent);
            pButton->setAutoDefault(false);
            pButton->setFocusPolicy((hWnd->dwStyle & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
            HWND hParent = hWnd->hParent;
            const int nID = hWnd->nID;
            QObject::connect(pButton, &QPushButton::clicked, [hParent, hWnd, nID] {
                AfxDispatchMessage(hParent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(nID) & 0xFFFF, BN_CLICKED),
                                   reinterpret_cast<LPARAM>(hWnd));
            });
            pWidget = pButton;
        } else {
            auto* pLabel = new QLabel(pParent);
            if ((hWnd->dwStyle & SS_TYPEMASK) == SS_ICON) {
                HICON hIcon = AfxLoadIcon(hWnd->nIconResource, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
                const QImage image = ImageFromIcon(hIcon);
                if (!image.isNull()) {
                    pLabel->setPixmap(QPixmap::fromImage(image));
                    // An icon control takes the icon's size.
                    hWnd->rcWindow.right = hWnd->rcWindow.left + image.width();
                    hWnd->rcWindow.bottom = hWnd->rcWindow.top + image.height();
                }
            } else {
                pLabel->setTextFormat(Qt::PlainText);
                pLabel->setText(ToQString(hWnd->strText));
                pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            }
            pWidget = pLabel;
        }
        pWidget->setObjectName(QStringLiteral("kovalinControl%1").arg(hWnd->nID));
        pWidget->setGeometry(ToQRect(hWnd->rcWindow));
        pWidget->setEnabled(hWnd->bEnabled);
        pWidget->setVisible(hWnd->bVisible);
        hWnd->pNative = pWidget;
    }

    std::unique_ptr<QApplication> m_pApp;
    std::map<HWND, QEventLoop*> m_loops;
    std::set<HWND> m_ended;
    std::map<std::pair<HWND, UINT_PTR>, QTimer*> m_timers;

public:
    int LiveTimerCount() const
    {
        int nCount = 0;
        for (const auto& [key, pTimer] : m_timers)
            nCount += pTimer->isActive() ? 1 : 0;
        return nCount;
    }
};

CQtBackend*& TheBackend()
{
    static CQtBackend* pBackend = nullptr;
    return pBackend;
}

}  // namespace

std::unique_ptr<CWindowBackend> AfxCreateWindowBackend(int& argc, char** argv)
{
    auto pBackend = std::make_unique<CQtBackend>(argc, argv);
    TheBackend() = pBackend.get();
    return pBackend;
}

int AfxQtLiveTimerCount()
{
    return TheBackend() != nullptr ? TheBackend()->LiveTimerCount() : 0;
}

BOOL AfxHasDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return TRUE;
    }
    return FALSE;
}

QWidget* AfxQtWidgetFromHandle(HWND hWnd)
{
    return Widget(hWnd);
}
