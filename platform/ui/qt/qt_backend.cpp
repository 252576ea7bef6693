// The window layer on Qt 6 Widgets: a QWidget per top-level window holding a scroll area over a
// client widget that presents its own copy of the client surface, real buttons and labels on
// the client widget, nested event loops, QTimer timers, Qt's own file dialog and message boxes,
// and popup menus. Everything the backend knows of a window it was told through its calls.
#include "platform/ui/qt/qt_backend.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QUrl>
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
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/ui/wnd.h"

namespace {

QString ToQString(const CString& s) { return QString::fromLocal8Bit(s.GetString()); }
QString ToQString(LPCSTR psz) { return QString::fromLocal8Bit(psz != nullptr ? psz : ""); }
CString FromQString(const QString& s) { return CString(QFile::encodeName(s).toStdString()); }

QRect ToQRect(const CRect& rc) { return QRect(rc.left, rc.top, rc.Width(), rc.Height()); }
CRect FromQRect(const QRect& rc) { return CRect(rc.x(), rc.y(), rc.x() + rc.width(), rc.y() + rc.height()); }

const char* const kHwndProperty = "kovalinHwnd";
// A window manager's frame as most draw it (borders and a title bar), until the real one is known.
const QSize kGuessedFrame(8, 32);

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

// The window a widget of ours stands for, found on the widget or its nearest parent that has one
// within the same top-level widget; a popup menu or a dialog of Qt's own stands for none.
HWND HandleOfWidget(const QWidget* pWidget)
{
    for (; pWidget != nullptr; pWidget = pWidget->parentWidget()) {
        const auto handle = pWidget->property(kHwndProperty).value<quintptr>();
        if (handle != 0)
            return reinterpret_cast<HWND>(handle);
        if (pWidget->isWindow())
            break;
    }
    return nullptr;
}

// The virtual key of a Qt key, and whether the keyboard calls it extended. The number pad gives
// VK_NUMPAD0 to VK_NUMPAD9 with Num Lock on, and the arrows, Home, End, Page Up and Down, Insert
// and Clear with it off; those are told from the dedicated block's keys by the extended flag, as
// on the system the program was written for.
bool VirtualKeyOf(const QKeyEvent& event, UINT& nVirtKey, bool& bExtended)
{
    const int key = event.key();
    const bool bKeypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    bExtended = false;
    if (bKeypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
        nVirtKey = VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
        return true;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        nVirtKey = 'A' + static_cast<UINT>(key - Qt::Key_A);
        return true;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        nVirtKey = '0' + static_cast<UINT>(key - Qt::Key_0);
        return true;
    }
    static const std::map<int, UINT> kNavigation = {
        {Qt::Key_Left, VK_LEFT},   {Qt::Key_Up, VK_UP},        {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
        {Qt::Key_Home, VK_HOME},   {Qt::Key_End, VK_END},      {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Delete, VK_DELETE},
    };
    if (const auto it = kNavigation.find(key); it != kNavigation.end()) {
        nVirtKey = it->second;
        bExtended = !bKeypad;
        return true;
    }
    static const std::map<int, UINT> kOthers = {
        {Qt::Key_Escape, VK_ESCAPE},        {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Tab, VK_TAB},              {Qt::Key_Backtab, VK_TAB},     {Qt::Key_Space, VK_SPACE},
        {Qt::Key_Backspace, VK_BACK},       {Qt::Key_Clear, VK_CLEAR},     {Qt::Key_F10, VK_F10}, {Qt::Key_F5, VK_F5},
        {Qt::Key_Period, VK_OEM_PERIOD},    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Comma, VK_OEM_COMMA},
        {Qt::Key_Less, VK_OEM_COMMA},       {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_BraceLeft, VK_OEM_4},
        {Qt::Key_BracketRight, VK_OEM_6},   {Qt::Key_BraceRight, VK_OEM_6}, {Qt::Key_Equal, VK_OEM_PLUS},
        {Qt::Key_Plus, VK_OEM_PLUS},        {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Underscore, VK_OEM_MINUS},
    };
    if (const auto it = kOthers.find(key); it != kOthers.end()) {
        nVirtKey = it->second;
        if (bKeypad && key == Qt::Key_Plus)
            nVirtKey = VK_ADD;
        else if (bKeypad && key == Qt::Key_Minus)
            nVirtKey = VK_SUBTRACT;
        else if (bKeypad && (key == Qt::Key_Period || key == Qt::Key_Comma))
            nVirtKey = VK_DECIMAL;
        bExtended = bKeypad && key == Qt::Key_Enter;
        return true;
    }
    return false;
}

// A part of the client area of a top-level window: shows its part of the client surface, the
// widget's point p being the surface's p + m_offset, pixel for pixel (on a scaled screen each
// pixel becomes a sharp block). The scrolled part holds the picture, the fixed part the controls.
class CQtClient : public QWidget {
public:
    CQtClient(QWidget* pParent, const QImage& image, const char* pszName) : QWidget(pParent), m_image(image)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QString::fromLatin1(pszName));
    }

    QPoint m_offset;

protected:
    void paintEvent(QPaintEvent* pEvent) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.fillRect(pEvent->rect(), palette().window());
        const QRect rcSource = pEvent->rect().translated(m_offset) & m_image.rect();
        if (!rcSource.isEmpty())
            painter.drawImage(rcSource.translated(-m_offset), m_image, rcSource);
    }

private:
    const QImage& m_image;
};

// The scrolled part's area: the wheel with Shift scrolls sideways.
class CQtScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // Called when the part of the client area in view may have changed.
    std::function<void()> m_onViewChange;

protected:
    void resizeEvent(QResizeEvent* pEvent) override
    {
        QScrollArea::resizeEvent(pEvent);
        if (m_onViewChange)
            m_onViewChange();
    }

    void wheelEvent(QWheelEvent* pEvent) override
    {
        if ((pEvent->modifiers() & Qt::ShiftModifier) != 0 && pEvent->angleDelta().x() == 0) {
            QScrollBar* pBar = horizontalScrollBar();
            pBar->setValue(pBar->value() - pEvent->angleDelta().y() * pBar->singleStep() / 40);
            pEvent->accept();
            return;
        }
        QScrollArea::wheelEvent(pEvent);
    }
};

// A top-level window: the frame, the scrolled part of the client area in its scroll area and
// the fixed part beside it; it turns the user's closing, menu requests and restoring into
// messages.
class CQtWindow : public QWidget {
public:
    CQtWindow(HWND hWnd, Qt::WindowFlags flags) : QWidget(nullptr, flags), m_hWnd(hWnd)
    {
        setObjectName(QStringLiteral("kovalinWindow"));
        setProperty(kHwndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(hWnd)));
        auto* pLayout = new QHBoxLayout(this);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->setSpacing(0);
        m_pScroll = new CQtScrollArea(this);
        m_pScroll->setFrameShape(QFrame::NoFrame);
        m_pScroll->setFocusPolicy(Qt::NoFocus);
        m_pScroll->setWidgetResizable(false);
        m_pScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_pClient = new CQtClient(m_pScroll, m_image, "kovalinClient");
        m_pScroll->setWidget(m_pClient);
        m_pPane = new CQtClient(this, m_image, "kovalinPane");
        pLayout->addWidget(m_pScroll, 1);
        pLayout->addWidget(m_pPane, 0);
    }

    CQtClient* Client() const { return m_pClient; }
    CQtClient* Pane() const { return m_pPane; }
    CQtScrollArea* Scroll() const { return m_pScroll; }
    HWND Handle() const { return m_hWnd; }
    QImage m_image;
    // While the window is fitted to a new client size, which tells the view itself.
    bool m_bFitting = false;
    // The size of the client area and its scrolled columns, as last asked for.
    QSize m_clientSize;
    int m_cxScrolled = 0;
    // Called when the window manager's frame around the window changes: it is known only once
    // the window has been framed, after it first shows.
    std::function<void()> m_onFrameChange;

protected:
    // Framing moves the window's inside or, when its position stands for the inside, grows
    // the frame around it: both come as a move or a resize.
    void moveEvent(QMoveEvent* pEvent) override
    {
        QWidget::moveEvent(pEvent);
        CheckFrame();
    }

    void resizeEvent(QResizeEvent* pEvent) override
    {
        QWidget::resizeEvent(pEvent);
        CheckFrame();
    }

    void dragEnterEvent(QDragEnterEvent* pEvent) override
    {
        for (const QUrl& url : pEvent->mimeData()->urls()) {
            if (url.isLocalFile()) {
                pEvent->acceptProposedAction();
                return;
            }
        }
    }

    void dropEvent(QDropEvent* pEvent) override
    {
        HDROP__ drop;
        for (const QUrl& url : pEvent->mimeData()->urls()) {
            if (url.isLocalFile())
                drop.files.push_back(CString(QFile::encodeName(url.toLocalFile()).toStdString()));
        }
        if (drop.files.empty())
            return;
        pEvent->acceptProposedAction();
        AfxDispatchMessage(m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
    }

    void contextMenuEvent(QContextMenuEvent* pEvent) override
    {
        const bool bByMouse = pEvent->reason() == QContextMenuEvent::Mouse;
        const QPoint pt = pEvent->globalPos();
        const LPARAM lParam = bByMouse ? static_cast<LPARAM>((pt.x() & 0xFFFF) | (pt.y() & 0xFFFF) << 16) : -1;
        AfxDispatchMessage(m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), lParam);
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
        if (isEnabled())
            AfxDispatchMessage(m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

private:
    void CheckFrame()
    {
        const QRect rcFrame = frameGeometry();
        const QRect rcInner = geometry();
        const QMargins frame(rcInner.left() - rcFrame.left(), rcInner.top() - rcFrame.top(),
                             rcFrame.right() - rcInner.right(), rcFrame.bottom() - rcInner.bottom());
        if (isVisible() && frame != m_frame) {
            m_frame = frame;
            if (m_onFrameChange)
                QTimer::singleShot(0, this, m_onFrameChange);
        }
    }

    HWND m_hWnd;
    CQtScrollArea* m_pScroll;
    CQtClient* m_pClient;
    CQtClient* m_pPane;
    QMargins m_frame;
};

// Offers every key pressed in a window of ours to the layer before the widget with the focus
// sees it, as a message loop's PreTranslateMessage does.
class CKeyFilter : public QObject {
public:
    Qt::KeyboardModifiers m_modifiers;
    bool m_bInKey = false;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::KeyPress || !pObject->isWidgetType())
            return false;
        HWND hWnd = HandleOfWidget(static_cast<QWidget*>(pObject));
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        UINT nVirtKey = 0;
        bool bExtended = false;
        if (hWnd == nullptr || !VirtualKeyOf(*pKey, nVirtKey, bExtended))
            return false;
        const bool bAlt = (pKey->modifiers() & Qt::AltModifier) != 0;
        MSG msg = {hWnd, bAlt ? WM_SYSKEYDOWN : WM_KEYDOWN, nVirtKey,
                   (bExtended ? KF_EXTENDED_LPARAM : 0) | (pKey->isAutoRepeat() ? LPARAM{1} << 30 : 0) | 1};
        const Qt::KeyboardModifiers previous = std::exchange(m_modifiers, pKey->modifiers());
        const bool bWasInKey = std::exchange(m_bInKey, true);
        const BOOL bTaken = AfxPreTranslateMessage(&msg);
        m_bInKey = bWasInKey;
        m_modifiers = previous;
        return bTaken != FALSE;
    }
};

// Qt leaves popup windows out of the application's children in the accessibility tree, so an
// open menu could be found only through focus events, never by walking the tree as assistive
// technology and the tests do. This application lists its open menus after its windows.
class CQtAccessibleApplication final : public QAccessibleApplication {
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + static_cast<int>(OpenMenus().size());
    }

    QAccessibleInterface* child(int index) const override
    {
        const int nWindows = QAccessibleApplication::childCount();
        if (index < nWindows)
            return QAccessibleApplication::child(index);
        const QList<QMenu*> menus = OpenMenus();
        return index - nWindows < menus.size() ? QAccessible::queryAccessibleInterface(menus[index - nWindows]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* pChild) const override
    {
        const int index = QAccessibleApplication::indexOfChild(pChild);
        if (index >= 0 || pChild == nullptr)
            return index;
        const qsizetype nMenu = OpenMenus().indexOf(qobject_cast<QMenu*>(pChild->object()));
        return nMenu >= 0 ? QAccessibleApplication::childCount() + static_cast<int>(nMenu) : -1;
    }

    static QAccessibleInterface* Create(const QString& strClassName, QObject* pObject)
    {
        return pObject == qApp && strClassName == QLatin1String("QApplication") ? new CQtAccessibleApplication : nullptr;
    }

private:
    static QList<QMenu*> OpenMenus()
    {
        QList<QMenu*> menus;
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            if (auto* pMenu = qobject_cast<QMenu*>(pWidget); pMenu != nullptr && pMenu->isVisible())
                menus.push_back(pMenu);
        }
        return menus;
    }
};

class CQtBackend;
CQtBackend*& TheBackend();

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
        QAccessible::installFactory(CQtAccessibleApplication::Create);
        qApp->installEventFilter(&m_keys);
    }

    ~CQtBackend() override
    {
        if (qApp != nullptr)
            qApp->removeEventFilter(&m_keys);
        if (TheBackend() == this)
            TheBackend() = nullptr;
        for (auto& [key, pTimer] : m_timers)
            delete pTimer;
    }

    QWidget* Widget(HWND hWnd) const
    {
        const auto it = m_widgets.find(hWnd);
        return it != m_widgets.end() ? it->second.data() : nullptr;
    }

    CRect CreateWindow(HWND hWnd, const CWindowDesc& desc) override
    {
        return desc.kind == CWindowKind::TopLevel ? CreateTopLevel(hWnd, desc) : CreateControl(hWnd, desc);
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
        m_widgets.erase(hWnd);
        m_controlPlaces.erase(hWnd);
        if (pWidget == nullptr)
            return;
        pWidget->disconnect();
        pWidget->hide();
        if (pWidget->isWindow())
            delete pWidget;
        else
            pWidget->deleteLater();
    }

    void SetWindowText(HWND hWnd, const CString& strText) override
    {
        QWidget* pWidget = Widget(hWnd);
        if (pWidget == nullptr)
            return;
        if (auto* pButton = qobject_cast<QPushButton*>(pWidget))
            pButton->setText(ToQString(strText));
        else if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            pLabel->setText(ToQString(strText));
        else
            pWidget->setWindowTitle(ToQString(strText));
    }

    void SetEnabled(HWND hWnd, BOOL bEnabled) override
    {
        if (QWidget* pWidget = Widget(hWnd))
            pWidget->setEnabled(bEnabled != FALSE);
    }

    void SetVisible(HWND hWnd, BOOL bVisible) override
    {
        QWidget* pWidget = Widget(hWnd);
        if (pWidget == nullptr)
            return;
        if (!bVisible) {
            pWidget->hide();
            return;
        }
        if (!pWidget->isVisible()) {
            pWidget->show();
            if (pWidget->isWindow() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
                pWidget->raise();
                pWidget->activateWindow();
            }
        }
    }

    void SetChecked(HWND hWnd, BOOL bChecked) override
    {
        if (auto* pButton = qobject_cast<QPushButton*>(Widget(hWnd))) {
            pButton->setCheckable(true);
            pButton->setChecked(bChecked != FALSE);
        }
    }

    void SetIcons(HWND hWnd, HICON hIconBig, HICON hIconSmall) override
    {
        QWidget* pWidget = Widget(hWnd);
        if (pWidget == nullptr || !pWidget->isWindow())
            return;
        QIcon icon;
        for (HICON hIcon : {hIconBig, hIconSmall}) {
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

    HWND GetFocus() const override
    {
        return HandleOfWidget(QApplication::focusWidget());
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

    CRect MoveWindow(HWND hWnd, CPoint ptTopLeft) override
    {
        QWidget* pWidget = Widget(hWnd);
        if (pWidget == nullptr)
            return CRect();
        pWidget->move(ptTopLeft.x, ptTopLeft.y);
        return FromQRect(pWidget->frameGeometry());
    }

    CRect GetWindowRect(HWND hWnd) const override
    {
        QWidget* pWidget = Widget(hWnd);
        return pWidget != nullptr ? FromQRect(pWidget->frameGeometry()) : CRect();
    }

    CRect GetWorkArea(HWND hWnd) const override
    {
        QScreen* pScreen = Screen(Widget(hWnd));
        return pScreen != nullptr ? FromQRect(pScreen->availableGeometry()) : CRect(0, 0, 1024, 768);
    }

    CSize GetClientRoom(HWND hWnd) const override
    {
        const QSize room = ClientRoom(Widget(hWnd));
        return CSize(room.width(), room.height());
    }

    CPoint ClientToScreen(HWND hWnd, CPoint pt) const override
    {
        auto* pWindow = dynamic_cast<CQtWindow*>(Widget(hWnd));
        if (pWindow == nullptr)
            return pt;
        const QPoint global = pt.x < pWindow->m_cxScrolled
                                  ? pWindow->Client()->mapToGlobal(QPoint(pt.x, pt.y))
                                  : pWindow->Pane()->mapToGlobal(QPoint(pt.x - pWindow->m_cxScrolled, pt.y));
        return CPoint(global.x(), global.y());
    }

    CClientView SetClientSize(HWND hWnd, CSize size, int cxScrolled) override
    {
        auto* pWindow = dynamic_cast<CQtWindow*>(Widget(hWnd));
        if (pWindow == nullptr)
            return CClientView{CRect(0, 0, cxScrolled, size.cy), size.cy};
        pWindow->m_clientSize = QSize(size.cx, size.cy);
        pWindow->m_cxScrolled = cxScrolled;
        pWindow->m_bFitting = true;
        FitWindow(*pWindow);
        pWindow->m_bFitting = false;
        for (const auto& [hControl, place] : m_controlPlaces) {
            if (place.hParent == hWnd)
                PlaceControl(hControl);
        }
        return ViewOf(*pWindow);
    }

    void ScrollClient(HWND hWnd, int nBar, UINT nCode) override
    {
        auto* pWindow = dynamic_cast<CQtWindow*>(Widget(hWnd));
        if (pWindow == nullptr)
            return;
        QScrollBar* pBar = nBar == SB_HORZ ? pWindow->Scroll()->horizontalScrollBar() : pWindow->Scroll()->verticalScrollBar();
        switch (nCode) {
        case SB_PAGEUP:
            pBar->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case SB_PAGEDOWN:
            pBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case SB_TOP:
            pBar->triggerAction(QAbstractSlider::SliderToMinimum);
            break;
        case SB_BOTTOM:
            pBar->triggerAction(QAbstractSlider::SliderToMaximum);
            break;
        default:
            break;
        }
    }

    void SetAcceptsDrops(HWND hWnd, BOOL bAccept) override
    {
        if (QWidget* pWidget = Widget(hWnd))
            pWidget->setAcceptDrops(bAccept != FALSE);
    }

    void MoveControl(HWND hWnd, const CRect& rc) override
    {
        if (auto it = m_controlPlaces.find(hWnd); it != m_controlPlaces.end()) {
            it->second.rc = rc;
            PlaceControl(hWnd);
        }
    }

    // A control lies on the fixed part of its dialog's client area.
    void PlaceControl(HWND hWnd)
    {
        const CControlPlace& place = m_controlPlaces[hWnd];
        QWidget* pWidget = Widget(hWnd);
        auto* pWindow = dynamic_cast<CQtWindow*>(Widget(place.hParent));
        if (pWidget != nullptr && pWindow != nullptr)
            pWidget->setGeometry(ToQRect(place.rc).translated(-pWindow->m_cxScrolled, 0));
    }

    void PresentSurface(HWND hWnd, const CSurface& surface, const CClientView& view, const CRect& rcChanged) override
    {
        auto* pWindow = dynamic_cast<CQtWindow*>(Widget(hWnd));
        if (pWindow == nullptr)
            return;
        // The window shows the surface's own pixels, 0x00RRGGBB words as Qt's RGB32 format wants
        // them: a sheet-sized picture is neither allocated twice nor copied on each change.
        QImage& image = pWindow->m_image;
        const auto* pBits = reinterpret_cast<const uchar*>(surface.GetBits());
        // The scrolled part's view at the surface's top left, the fixed part's right of it.
        const QPoint clientOffset(-view.rcScrolled.left, -view.rcScrolled.top);
        const QPoint paneOffset(view.rcScrolled.Width(), 0);
        CRect rc;
        if (image.constBits() != pBits || image.width() != surface.GetWidth() || image.height() != surface.GetHeight() ||
            pWindow->Client()->m_offset != clientOffset || pWindow->Pane()->m_offset != paneOffset) {
            image = pBits == nullptr ? QImage()
                                     : QImage(pBits, surface.GetWidth(), surface.GetHeight(),
                                              qsizetype{surface.GetWidth()} * qsizetype{sizeof(DWORD)}, QImage::Format_RGB32);
            pWindow->Client()->m_offset = clientOffset;
            pWindow->Pane()->m_offset = paneOffset;
            rc = surface.GetRect();
        } else if (!rc.IntersectRect(rcChanged, surface.GetRect())) {
            return;
        }
        pWindow->Client()->update(ToQRect(rc).translated(-clientOffset));
        pWindow->Pane()->update(ToQRect(rc).translated(-paneOffset));
    }

    UINT_PTR TrackPopupMenu(HWND hWnd, const std::vector<CMenuItem>& items, CPoint ptScreen) override
    {
        QMenu menu(Widget(hWnd));
        menu.setObjectName(QStringLiteral("kovalinSystemMenu"));
        for (const CMenuItem& item : items) {
            if ((item.nFlags & MF_SEPARATOR) != 0) {
                menu.addSeparator();
                continue;
            }
            // The text after a tab is the item's key. Given to Qt as the item's shortcut it shows
            // in the menu's column of keys, and assistive technology gets the name and the key apart.
            const QString strText = ToQString(item.strText);
            const qsizetype nTab = strText.indexOf(QLatin1Char('\t'));
            QAction* pAction = menu.addAction(strText.left(nTab));
            if (nTab >= 0)
                pAction->setShortcut(QKeySequence(strText.mid(nTab + 1)));
            pAction->setEnabled((item.nFlags & (MF_GRAYED | MF_DISABLED)) == 0);
            if ((item.nFlags & MF_CHECKED) != 0) {
                pAction->setCheckable(true);
                pAction->setChecked(true);
            }
            pAction->setData(QVariant::fromValue(static_cast<qulonglong>(item.nID)));
        }
        // An item pressed through the accessibility tree is triggered without the menu closing or
        // telling exec: the menu is closed here, as a click closes it.
        QAction* pChosen = nullptr;
        QObject::connect(&menu, &QMenu::triggered, [&menu, &pChosen](QAction* pAction) {
            pChosen = pAction;
            menu.close();
        });
        if (QAction* pClicked = menu.exec(QPoint(ptScreen.x, ptScreen.y)))
            pChosen = pClicked;
        return pChosen != nullptr ? static_cast<UINT_PTR>(pChosen->data().toULongLong()) : 0;
    }

    BOOL IsKeyDown(int nVirtKey) const override
    {
        const Qt::KeyboardModifiers modifiers =
            m_keys.m_bInKey ? m_keys.m_modifiers : QGuiApplication::queryKeyboardModifiers();
        switch (nVirtKey) {
        case VK_SHIFT:
            return (modifiers & Qt::ShiftModifier) != 0;
        case VK_CONTROL:
            return (modifiers & Qt::ControlModifier) != 0;
        case VK_MENU:
            return (modifiers & Qt::AltModifier) != 0;
        default:
            return FALSE;
        }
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
        QFileDialog dialog(nullptr, QStringLiteral("Open"));
        dialog.setObjectName(QStringLiteral("kovalinFileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A name that names no file is returned unless the flags ask for an existing one.
        dialog.setFileMode((request.dwFlags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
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

    int LiveTimerCount() const
    {
        int nCount = 0;
        for (const auto& [key, pTimer] : m_timers)
            nCount += pTimer->isActive() ? 1 : 0;
        return nCount;
    }

private:
    static QScreen* Screen(const QWidget* pWidget)
    {
        return pWidget != nullptr && pWidget->screen() != nullptr ? pWidget->screen() : QGuiApplication::primaryScreen();
    }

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

    void SetTransientParent(QWidget* pWidget, HWND hOwner) const
    {
        QWidget* pOwner = Widget(hOwner);
        if (pOwner == nullptr || pOwner->windowHandle() == nullptr)
            return;
        pWidget->winId();
        if (QWindow* pWindow = pWidget->windowHandle())
            pWindow->setTransientParent(pOwner->windowHandle());
    }

    // The work area less the window manager's frame around the window: the real frame once the
    // window has been framed, a guess before (none without a window manager).
    static QSize ClientRoom(const QWidget* pWindow)
    {
        const QScreen* pScreen = Screen(pWindow);
        const QSize area = pScreen != nullptr ? pScreen->availableGeometry().size() : QSize(1024, 768);
        QSize frame = QGuiApplication::platformName() == QLatin1String("offscreen") ? QSize(0, 0) : kGuessedFrame;
        if (pWindow != nullptr && pWindow->isVisible() && pWindow->frameGeometry() != pWindow->geometry())
            frame = pWindow->frameGeometry().size() - pWindow->geometry().size();
        return area - frame;
    }

    // The window shows the whole client area where the work area has room for it (less the
    // frame), and otherwise the fixed part whole and as much of the scrolled part as there is
    // room for, with scroll bars. It may be made smaller by the user, never larger than its
    // client area. Before the window manager has framed the window its frame is guessed.
    static void FitWindow(CQtWindow& window)
    {
        const QSize size = window.m_clientSize;
        const int cxScrolled = std::clamp(window.m_cxScrolled, 0, size.width());
        const int cxFixed = size.width() - cxScrolled;
        window.Client()->setFixedSize(cxScrolled, size.height());
        window.Pane()->setFixedWidth(cxFixed);
        window.Scroll()->setVisible(cxScrolled > 0);
        const QRect rcArea = Screen(&window)->availableGeometry();
        const QSize room = ClientRoom(&window);
        const int cxRoom = room.width();
        const int cyRoom = room.height();
        const int nBar = window.Scroll()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        int cx = size.width();
        int cy = size.height();
        // A scroll bar on one side takes room from the other.
        const bool bWide = cxScrolled > 0 && cx > cxRoom;
        const bool bTall = cxScrolled > 0 && cy > cyRoom;
        if (bWide)
            cy += nBar;
        if (bTall)
            cx += nBar;
        cx = std::min(cx, cxRoom);
        cy = std::min(cy, cyRoom);
        window.Scroll()->setMinimumSize(0, 0);
        window.Scroll()->setMaximumWidth(cxScrolled + (bTall ? nBar : 0));
        window.setMinimumSize(std::min(cx, cxFixed + 160), std::min(cy, 120));
        window.setMaximumSize(size.width() + (bTall ? nBar : 0), size.height() + (bWide ? nBar : 0));
        window.resize(cx, cy);
        // A window that grew past the work area moves back onto it, its top left corner first.
        if (window.isVisible()) {
            const QRect rc = window.frameGeometry();
            const int x = std::max(std::min(rc.x(), rcArea.right() + 1 - rc.width()), rcArea.left());
            const int y = std::max(std::min(rc.y(), rcArea.bottom() + 1 - rc.height()), rcArea.top());
            if (x != rc.x() || y != rc.y())
                window.move(x, y);
        }
    }

    // The most of the client area the window can show from where it is scrolled to: its room on
    // the work area, or what it shows now when the user has made it larger. Bounded by the work
    // area, not by the window's size, it changes only when the window is scrolled.
    static CClientView ViewOf(CQtWindow& window)
    {
        const QSize size = window.m_clientSize;
        const int cxScrolled = std::clamp(window.m_cxScrolled, 0, size.width());
        const QSize room = ClientRoom(&window);
        const QSize viewport = window.Scroll()->viewport()->size();
        const int x = window.Scroll()->horizontalScrollBar()->value();
        const int y = window.Scroll()->verticalScrollBar()->value();
        const int cx = std::max(room.width() - (size.width() - cxScrolled), viewport.width());
        const int cy = std::max(room.height(), viewport.height());
        return CClientView{CRect(x, y, x + std::max(cx, 0), y + cy), std::max(room.height(), window.Pane()->height())};
    }

    // Tells the layer what the window can show now, unless the layer is waiting for it.
    static void ReportView(CQtWindow& window)
    {
        if (!window.m_bFitting)
            AfxSetClientView(window.Handle(), ViewOf(window));
    }

    CRect CreateTopLevel(HWND hWnd, const CWindowDesc& desc)
    {
        const bool bOwned = desc.hParent != nullptr;
        Qt::WindowFlags flags = (bOwned ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if ((desc.dwStyle & WS_SYSMENU) != 0) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (!bOwned)
                flags |= Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
        }
        auto* pWindow = new CQtWindow(hWnd, flags);
        m_widgets[hWnd] = pWindow;
        pWindow->setWindowTitle(ToQString(desc.strText));
        if (desc.wFontPointSize != 0) {
            QFont font = QApplication::font();
            font.setPointSize(desc.wFontPointSize);
            pWindow->setFont(font);
        }
        pWindow->m_clientSize = QSize(desc.rcWindow.Width(), desc.rcWindow.Height());
        FitWindow(*pWindow);
        // The program may lay its window out again for the room the real frame leaves.
        pWindow->m_onFrameChange = [pWindow, hWnd] {
            FitWindow(*pWindow);
            AfxDispatchMessage(hWnd, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
            ReportView(*pWindow);
        };
        // Scrolling, and a scroll area that grows past the work area, bring new parts into view.
        const auto report = [pWindow] { ReportView(*pWindow); };
        pWindow->Scroll()->m_onViewChange = report;
        QObject::connect(pWindow->Scroll()->horizontalScrollBar(), &QScrollBar::valueChanged, pWindow, report);
        QObject::connect(pWindow->Scroll()->verticalScrollBar(), &QScrollBar::valueChanged, pWindow, report);
        pWindow->setEnabled(desc.bEnabled);
        if (bOwned)
            SetTransientParent(pWindow, desc.hParent);
        return desc.rcWindow;
    }

    CRect CreateControl(HWND hWnd, const CWindowDesc& desc)
    {
        auto* pParent = dynamic_cast<CQtWindow*>(Widget(desc.hParent));
        if (pParent == nullptr)
            return desc.rcWindow;
        CRect rc = desc.rcWindow;
        QWidget* pWidget = nullptr;
        if (desc.kind == CWindowKind::Button) {
            auto* pButton = new QPushButton(ToQString(desc.strText), pParent->Pane());
            pButton->setAutoDefault(false);
            pButton->setFocusPolicy((desc.dwStyle & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
            HWND hParent = desc.hParent;
            const int nID = desc.nID;
            QObject::connect(pButton, &QPushButton::clicked, [pButton, hParent, hWnd, nID] {
                // A checked button keeps the state the program gives it; the click only tells it.
                if (pButton->isCheckable())
                    pButton->setChecked(!pButton->isChecked());
                AfxDispatchMessage(hParent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(nID) & 0xFFFF, BN_CLICKED),
                                   reinterpret_cast<LPARAM>(hWnd));
            });
            pWidget = pButton;
        } else {
            auto* pLabel = new QLabel(pParent->Pane());
            if ((desc.dwStyle & SS_TYPEMASK) == SS_ICON) {
                const QImage image = ImageFromIcon(desc.hPicture);
                if (!image.isNull()) {
                    pLabel->setPixmap(QPixmap::fromImage(image));
                    // An icon control takes the icon's size.
                    rc.right = rc.left + image.width();
                    rc.bottom = rc.top + image.height();
                }
            } else {
                pLabel->setTextFormat(Qt::PlainText);
                pLabel->setText(ToQString(desc.strText));
                pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            }
            pWidget = pLabel;
        }
        pWidget->setObjectName(QStringLiteral("kovalinControl%1").arg(desc.nID));
        pWidget->setProperty(kHwndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(hWnd)));
        m_widgets[hWnd] = pWidget;
        m_controlPlaces[hWnd] = {desc.hParent, rc};
        PlaceControl(hWnd);
        pWidget->setEnabled(desc.bEnabled);
        pWidget->setVisible(desc.bVisible);
        m_widgets[hWnd] = pWidget;
        return rc;
    }

    std::unique_ptr<QApplication> m_pApp;
    CKeyFilter m_keys;
    std::map<HWND, QPointer<QWidget>> m_widgets;
    std::map<HWND, QEventLoop*> m_loops;
    std::set<HWND> m_ended;
    std::map<std::pair<HWND, UINT_PTR>, QTimer*> m_timers;
    // Each control's rectangle in its dialog's client area, placed again when the scrolled part
    // of that area changes.
    struct CControlPlace {
        HWND hParent = nullptr;
        CRect rc;
    };
    std::map<HWND, CControlPlace> m_controlPlaces;
};

CQtBackend*& TheBackend()
{
    static CQtBackend* pBackend = nullptr;
    return pBackend;
}

}  // namespace

std::unique_ptr<CWindowBackend> AfxCreateQtBackend(int& argc, char** argv)
{
    auto pBackend = std::make_unique<CQtBackend>(argc, argv);
    TheBackend() = pBackend.get();
    return pBackend;
}

int AfxQtLiveTimerCount()
{
    return TheBackend() != nullptr ? TheBackend()->LiveTimerCount() : 0;
}

QWidget* AfxQtWidgetFromHandle(HWND hWnd)
{
    return TheBackend() != nullptr ? TheBackend()->Widget(hWnd) : nullptr;
}
