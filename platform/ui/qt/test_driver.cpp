/*
 * Drives and inspects the windows, dialogs and menus of a Qt program from inside its own process,
 * on the GUI thread. Each call looks its target up afresh, by handle, among the top-level widgets,
 * as the active popup or in the accessibility tree, so no widget pointer is kept between calls.
 * Clicks and events are delivered synchronously: if a handler enters a modal loop, the call that
 * caused it does not return until that loop ends. Work to be done inside such a loop therefore has
 * to be queued beforehand with When, whose timer the nested loop serves. A missing target gives an
 * empty, null or false result.
 */
#include "platform/ui/qt/test_driver.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <memory>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/wnd.h"

namespace uidriver {

namespace {

// The first visible top-level widget that is a T or derives from it, or null. Qt promises no order
// for the list, so with two such dialogs open either may be returned.
template <class T>
T* ShownWidget()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<T*>(pWidget); p != nullptr && p->isVisible())
            return p;
    }
    return nullptr;
}

// Uses the file name encoding for all text, the inverse of the decodeName in AcceptFileDialog, so
// a path read from a dialog can be passed back unchanged.
std::string Narrow(const QString& s) { return QFile::encodeName(s).toStdString(); }

// An item as the menu shows it: its text, then its key after a tab.
std::string ItemText(const QAction& action)
{
    // The key is in Qt's portable form, not the translated one, so an action "Open" with Ctrl+O
    // gives "Open", a tab and "Ctrl+O" in any locale. An ampersand marking a mnemonic stays in the
    // text.
    const QString strKey = action.shortcut().toString();
    return Narrow(strKey.isEmpty() ? action.text() : action.text() + QLatin1Char('\t') + strKey);
}

// The open popup menu among the application's children in the accessibility tree, or null.
QAccessibleInterface* AccessiblePopup()
{
    // Null when Qt has no interface for the application; the loop condition then skips the search.
    QAccessibleInterface* pApp = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; pApp != nullptr && i < pApp->childCount(); ++i) {
        QAccessibleInterface* pChild = pApp->child(i);
        if (pChild != nullptr && pChild->role() == QAccessible::PopupMenu && !pChild->state().invisible)
            return pChild;
    }
    return nullptr;
}

}  // namespace

void ProcessEvents(int nMilliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The body runs before the time is tested, so a duration of 0 still handles pending events
    // once. processEvents returns early when the queue is empty, hence the loop until the time is
    // up.
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < nMilliseconds);
}

bool WaitFor(const std::function<bool()>& condition, int nTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any event is handled, so one that already holds succeeds even
    // with a timeout of 0. It is also tested again after the last batch of events, before the
    // timeout can be reported.
    while (!condition()) {
        if (timer.elapsed() > nTimeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Returns at once; the polling happens in whichever event loop runs next, a modal one included.
// The action runs exactly once, when the condition holds or when the timeout has passed, so it
// must cope with a condition that was never met.
void When(std::function<bool()> condition, std::function<void()> action, int nTimeoutMs)
{
    auto* pTimer = new QTimer;
    auto pElapsed = std::make_shared<QElapsedTimer>();
    pElapsed->start();
    pTimer->setInterval(5);
    // The timer owns the lambda and its captures, and the elapsed clock is shared because
    // std::function style copies of the lambda must read the same start time.
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, pElapsed, condition = std::move(condition),
                                                action = std::move(action), nTimeoutMs] {
        if (condition()) {
            // Stopped before the action runs, since an action that enters a nested loop would
            // otherwise be started again 5 ms later. deleteLater is needed because deleting the
            // timer here would destroy the lambda while it executes.
            pTimer->stop();
            pTimer->deleteLater();
            action();
        } else if (pElapsed->elapsed() > nTimeoutMs) {
            pTimer->stop();
            pTimer->deleteLater();
            action();
        }
    });
    pTimer->start();
}

bool IsFileDialogShown()
{
    return ShownWidget<QFileDialog>() != nullptr;
}

FileDialogState ActiveFileDialog()
{
    FileDialogState state;
    QFileDialog* pDialog = ShownWidget<QFileDialog>();
    if (pDialog == nullptr)
        return state;
    state.bShown = true;
    state.bNative = !pDialog->testOption(QFileDialog::DontUseNativeDialog);
    // Looked up by the object name Qt gives the combo box inside its own widget dialog. If there
    // is no such child, the list is reported as not visible.
    auto* pCombo = pDialog->findChild<QWidget*>(QStringLiteral("fileTypeCombo"));
    state.bFileTypeListVisible = pCombo != nullptr && pCombo->isVisible();
    state.bAcceptsMissingFiles = pDialog->fileMode() == QFileDialog::AnyFile;
    state.bOpenMode = pDialog->acceptMode() == QFileDialog::AcceptOpen;
    state.strTitle = Narrow(pDialog->windowTitle());
    state.strDirectory = Narrow(pDialog->directory().absolutePath());
    state.strDefaultSuffix = Narrow(pDialog->defaultSuffix());
    return state;
}

// Types the name and clicks the accept button. True means that the button was clicked, not that
// the dialog accepted the name and closed.
bool AcceptFileDialog(const std::string& strName)
{
    QFileDialog* pDialog = ShownWidget<QFileDialog>();
    if (pDialog == nullptr)
        return false;
    auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (pEdit == nullptr)
        return false;
    // The text goes in before the button is examined, because the dialog updates the button's
    // enabled state as the name changes.
    pEdit->setText(QFile::decodeName(strName.c_str()));
    auto* pButtons = pDialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* pOpen = pButtons != nullptr ? pButtons->button(QDialogButtonBox::Open) : nullptr;
    // The box holds a Save button instead of an Open one when the dialog is in save mode.
    if (pOpen == nullptr && pButtons != nullptr)
        pOpen = pButtons->button(QDialogButtonBox::Save);
    if (pOpen == nullptr || !pOpen->isEnabled())
        return false;
    pOpen->click();
    return true;
}

bool RejectFileDialog()
{
    QFileDialog* pDialog = ShownWidget<QFileDialog>();
    if (pDialog == nullptr)
        return false;
    pDialog->reject();
    return true;
}

bool IsMessageBoxShown()
{
    return ShownWidget<QMessageBox>() != nullptr;
}

MessageBoxState ActiveMessageBox()
{
    MessageBoxState state;
    QMessageBox* pBox = ShownWidget<QMessageBox>();
    if (pBox == nullptr)
        return state;
    state.bShown = true;
    state.strText = Narrow(pBox->text());
    state.strCaption = Narrow(pBox->windowTitle());
    switch (pBox->icon()) {
    case QMessageBox::Critical:
        state.nIcon = MB_ICONSTOP;
        break;
    case QMessageBox::Warning:
        state.nIcon = MB_ICONEXCLAMATION;
        break;
    case QMessageBox::Question:
        state.nIcon = MB_ICONQUESTION;
        break;
    case QMessageBox::Information:
        state.nIcon = MB_ICONINFORMATION;
        break;
    // A box without an icon leaves nIcon at its initial value.
    default:
        break;
    }
    for (QAbstractButton* pButton : pBox->buttons())
        state.buttons.push_back(Narrow(pButton->text()));
    return state;
}

bool AnswerMessageBox()
{
    QMessageBox* pBox = ShownWidget<QMessageBox>();
    if (pBox == nullptr || pBox->buttons().isEmpty())
        return false;
    // The same list, in the same order, as the button texts from ActiveMessageBox, so this presses
    // the one reported as buttons[0].
    pBox->buttons().first()->click();
    return true;
}

std::vector<HWND> ShownWindows()
{
    std::vector<HWND> windows;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (!pWidget->isVisible() || pWidget->objectName() != QStringLiteral("kovalinWindow"))
            continue;
        // A widget without the property yields an invalid variant, which converts to 0 and is
        // skipped.
        const auto handle = pWidget->property("kovalinHwnd").value<quintptr>();
        if (handle != 0)
            windows.push_back(reinterpret_cast<HWND>(handle));
    }
    return windows;
}

// The caption must match exactly; among windows with equal captions the first one listed is
// returned.
HWND FindShownWindow(const std::string& strCaption)
{
    for (HWND hWnd : ShownWindows()) {
        QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
        if (pWidget != nullptr && Narrow(pWidget->windowTitle()) == strCaption)
            return hWnd;
    }
    return nullptr;
}

// True means that the handle belongs to a push button. Qt's click does nothing on a disabled
// button, so use IsEffectivelyEnabled to tell the cases apart; a checkable button toggles.
bool ClickButton(HWND hButton)
{
    auto* pButton = qobject_cast<QPushButton*>(AfxQtWidgetFromHandle(hButton));
    if (pButton == nullptr)
        return false;
    pButton->click();
    return true;
}

void PressKey(HWND hWnd, Key key)
{
    QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
    if (pWidget == nullptr)
        return;
    // The menu key is sent as the context menu request that Qt would derive from it, placed at the
    // widget's top left corner.
    if (key == Key::Menu) {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), pWidget->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(pWidget, &event);
        return;
    }
    // Any key other than Escape and Enter ends up as F10, and only ShiftF10 adds the modifier. The
    // event goes to the given widget itself, not to the control with the focus.
    const int qtKey = key == Key::Escape ? Qt::Key_Escape : key == Key::Enter ? Qt::Key_Return : Qt::Key_F10;
    const Qt::KeyboardModifiers modifiers = key == Key::ShiftF10 ? Qt::ShiftModifier : Qt::NoModifier;
    QKeyEvent event(QEvent::KeyPress, qtKey, modifiers);
    QApplication::sendEvent(pWidget, &event);
}

void PressKey(HWND hWnd, const char* pszKey, KeyModifiers modifiers)
{
    const QKeySequence sequence = QKeySequence::fromString(QString::fromLatin1(pszKey));
    // Only the first key of the sequence counts, and key() drops its modifiers: "Ctrl+S" gives the
    // S key alone, and Control is sent only if modifiers.bControl is set. Empty text gives key 0.
    const int nQtKey = sequence.isEmpty() ? 0 : sequence[0].key();
    QWidget* pWindow = AfxQtWidgetFromHandle(hWnd);
    if (pWindow == nullptr)
        return;
    // As the keyboard does: to the control with the focus, else to the window.
    QWidget* pTarget = pWindow->window()->focusWidget() != nullptr ? pWindow->window()->focusWidget() : pWindow;
    Qt::KeyboardModifiers qtModifiers = Qt::NoModifier;
    if (modifiers.bKeypad)
        qtModifiers |= Qt::KeypadModifier;
    if (modifiers.bControl)
        qtModifiers |= Qt::ControlModifier;
    if (modifiers.bShift)
        qtModifiers |= Qt::ShiftModifier;
    QKeyEvent event(QEvent::KeyPress, nQtKey, qtModifiers);
    QApplication::sendEvent(pTarget, &event);
    QKeyEvent release(QEvent::KeyRelease, nQtKey, qtModifiers);
    QApplication::sendEvent(pTarget, &release);
}

void CloseWindow(HWND hWnd)
{
    if (QWidget* pWidget = AfxQtWidgetFromHandle(hWnd))
        pWidget->close();
}

void RightClick(HWND hWnd, CPoint ptClient)
{
    QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
    if (pWidget == nullptr)
        return;
    const QPoint pt(ptClient.x, ptClient.y);
    // The event carries the point twice, in widget and in screen coordinates, since a popup menu
    // is placed by the latter.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pt, pWidget->mapToGlobal(pt));
    QApplication::sendEvent(pWidget, &event);
}

std::vector<PopupItem> ActivePopupMenu()
{
    std::vector<PopupItem> items;
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr)
        return items;
    // Separators appear as "-" so that positions in the result match those in the menu's action
    // list.
    for (QAction* pAction : pMenu->actions()) {
        items.push_back({pAction->isSeparator() ? std::string("-") : ItemText(*pAction), pAction->isEnabled(),
                         pAction->isChecked()});
    }
    return items;
}

std::vector<std::string> ActivePopupMenuItems()
{
    std::vector<std::string> texts;
    for (const PopupItem& item : ActivePopupMenu())
        texts.push_back(item.strText);
    return texts;
}

// The text must be the full one that ActivePopupMenu reports, including the tab and key. Disabled
// items are passed over, and the search goes on to a later item with the same text.
bool ChooseActivePopupItem(const std::string& strText)
{
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr)
        return false;
    for (QAction* pAction : pMenu->actions()) {
        if (!pAction->isSeparator() && ItemText(*pAction) == strText && pAction->isEnabled()) {
            // As a click does: the menu closes and exec returns the action.
            pMenu->setActiveAction(pAction);
            QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(pMenu, &event);
            // Leaves the loop at once, because handling the key may have closed the menu and
            // destroyed its actions.
            return true;
        }
    }
    return false;
}

// The counterpart of ActivePopupMenu as assistive tools see it. Names come from the accessibility
// interface, so ItemText adds no key to them; children without an interface are left out.
std::vector<PopupItem> AccessiblePopupMenu()
{
    std::vector<PopupItem> items;
    QAccessibleInterface* pMenu = AccessiblePopup();
    for (int i = 0; pMenu != nullptr && i < pMenu->childCount(); ++i) {
        QAccessibleInterface* pItem = pMenu->child(i);
        if (pItem == nullptr)
            continue;
        const QAccessible::State state = pItem->state();
        items.push_back({pItem->role() == QAccessible::Separator ? std::string("-") : Narrow(pItem->text(QAccessible::Name)),
                         !state.disabled, state.checked != 0});
    }
    return items;
}

// Takes the name as AccessiblePopupMenu reports it. True means that the press action was requested
// on the first match; the enabled state is not consulted here.
bool PressAccessiblePopupItem(const std::string& strName)
{
    QAccessibleInterface* pMenu = AccessiblePopup();
    for (int i = 0; pMenu != nullptr && i < pMenu->childCount(); ++i) {
        QAccessibleInterface* pItem = pMenu->child(i);
        if (pItem != nullptr && pItem->actionInterface() != nullptr && Narrow(pItem->text(QAccessible::Name)) == strName) {
            pItem->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return true;
        }
    }
    return false;
}

void CloseActivePopup()
{
    if (QWidget* pPopup = QApplication::activePopupWidget())
        pPopup->close();
}

bool IsEffectivelyEnabled(HWND hWnd)
{
    QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
    // Qt reports a widget as disabled when any ancestor up to its window is disabled, so this
    // covers controls in a disabled window too.
    return pWidget != nullptr && pWidget->isEnabled();
}

bool IsShownOnScreen(HWND hWnd)
{
    QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
    // Visible in Qt's sense: the widget and its ancestors are shown. A window covered by others
    // still counts.
    return pWidget != nullptr && pWidget->isVisible();
}

bool HasFocus(HWND hWnd)
{
    QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
    // The window's focus child: the control that has the focus while the window is active.
    return pWidget != nullptr && pWidget->window()->focusWidget() == pWidget;
}

CRect FrameRect(HWND hWnd)
{
    QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
    if (pWidget == nullptr)
        return CRect();
    const QRect rc = pWidget->frameGeometry();
    // The right and bottom edges are exclusive and are computed from the size, because
    // QRect::right() is one less: x 10 and width 100 give 110 here, where right() gives 109.
    return CRect(rc.x(), rc.y(), rc.x() + rc.width(), rc.y() + rc.height());
}

CRect WorkArea()
{
    QScreen* pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr)
        return CRect();
    // The available geometry leaves out areas the desktop reserves, such as task bars or docks,
    // where the platform reports them.
    const QRect rc = pScreen->availableGeometry();
    return CRect(rc.x(), rc.y(), rc.x() + rc.width(), rc.y() + rc.height());
}

namespace {

// The widget that shows a top-level window's client area (its scrolled part and its fixed part
// side by side, so client points are the window's while nothing is scrolled), or the control.
QWidget* ClientWidget(HWND hWnd)
{
    return AfxQtWidgetFromHandle(hWnd);
}

}  // namespace

DWORD RenderedPixel(HWND hWnd, int x, int y)
{
    QWidget* pWidget = ClientWidget(hWnd);
    if (pWidget == nullptr)
        return 0;
    const QImage image = pWidget->grab(QRect(x, y, 1, 1)).toImage();
    // The mask drops the alpha byte, so 0xFF336699 becomes 0x00336699, with red in the high byte,
    // unlike a COLORREF. A missing widget also gives 0, the same as a black pixel.
    return image.isNull() ? 0 : static_cast<DWORD>(image.pixel(0, 0) & 0x00FFFFFF);
}

// The rectangle is in widget units but the result is in device pixels, row by row: at a pixel
// ratio of 2, a 3 by 2 rectangle gives a 6 by 4 image and 24 values. Pixel (x, y) is at y * width
// + x, with the width taken from pSize, which is left untouched if the window has no widget.
std::vector<DWORD> RenderedDevicePixels(HWND hWnd, const CRect& rc, CSize* pSize)
{
    std::vector<DWORD> pixels;
    QWidget* pWidget = ClientWidget(hWnd);
    if (pWidget == nullptr)
        return pixels;
    const QImage image = pWidget->grab(QRect(rc.left, rc.top, rc.Width(), rc.Height())).toImage().convertToFormat(QImage::Format_RGB32);
    if (pSize != nullptr)
        *pSize = CSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixels.push_back(static_cast<DWORD>(image.pixel(x, y) & 0x00FFFFFF));
    return pixels;
}

bool IsChecked(HWND hButton)
{
    auto* pButton = qobject_cast<QPushButton*>(AfxQtWidgetFromHandle(hButton));
    return pButton != nullptr && pButton->isChecked();
}

CSize ClientViewSize(HWND hWnd)
{
    QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
    auto* pScroll = pWidget != nullptr ? pWidget->findChild<QScrollArea*>() : nullptr;
    auto* pPane = pWidget != nullptr ? pWidget->findChild<QWidget*>(QStringLiteral("kovalinPane")) : nullptr;
    if (pScroll == nullptr || pPane == nullptr)
        return CSize();
    // The scrolled part's viewport beside the fixed part.
    const QSize scrolled = pScroll->isVisible() ? pScroll->viewport()->size() : QSize(0, pPane->height());
    return CSize(scrolled.width() + pPane->width(), scrolled.height());
}

bool HasScrollBars(HWND hWnd)
{
    QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
    auto* pScroll = pWidget != nullptr ? pWidget->findChild<QScrollArea*>() : nullptr;
    return pScroll != nullptr &&
           (pScroll->horizontalScrollBar()->isVisible() || pScroll->verticalScrollBar()->isVisible());
}

// The scroll bar values, which are the offset of the scrolled content. A window without a scroll
// area gives (0, 0), the same as one not scrolled.
CPoint ScrollPosition(HWND hWnd)
{
    QWidget* pWidget = AfxQtWidgetFromHandle(hWnd);
    auto* pScroll = pWidget != nullptr ? pWidget->findChild<QScrollArea*>() : nullptr;
    if (pScroll == nullptr)
        return CPoint();
    return CPoint(pScroll->horizontalScrollBar()->value(), pScroll->verticalScrollBar()->value());
}

void ResizeWindow(HWND hWnd, CSize size)
{
    if (QWidget* pWidget = AfxQtWidgetFromHandle(hWnd))
        pWidget->resize(size.cx, size.cy);
}

int LiveTimerCount()
{
    return AfxQtLiveTimerCount();
}

}  // namespace uidriver
