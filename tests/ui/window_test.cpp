// The window layer on its own: message maps through base maps, the dispatch's exception
// reports, DoModal's owner handling, dialog units, resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/core/exception.h"
#include "platform/ui/qt/test_driver.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_state.h"
#include "tests/ui/ui_harness.h"

namespace {

constexpr UINT kTestDialog = 7;
constexpr int kThrowMemory = 100;
constexpr int kThrowFile = 101;
constexpr int kThrowOther = 102;
constexpr int kNested = 103;

// Positions and sizes are in dialog units. OK is the one button whose id has no entry in either
// test map below.
constexpr CDialogItemTemplate kItems[] = {
    {IDOK, CControlClass::Button, "OK", 0, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10, 40, 14},
    {kThrowMemory, CControlClass::Button, "M", 0, WS_CHILD | WS_VISIBLE, 0, 0, 10, 30, 40, 14},
    {kThrowFile, CControlClass::Button, "F", 0, WS_CHILD | WS_VISIBLE, 0, 0, 60, 30, 40, 14},
    {kThrowOther, CControlClass::Button, "X", 0, WS_CHILD | WS_VISIBLE, 0, 0, 110, 30, 40, 14},
    {kNested, CControlClass::Button, "N", 0, WS_CHILD | WS_VISIBLE, 0, 0, 160, 30, 40, 14},
};
constexpr CDialogTemplate kDialogs[] = {
    {kTestDialog, true, 0x0409, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 200, 80, nullptr, nullptr, "Test", "MS Shell Dlg",
     8, 0, 0, 1, kItems},
};
// Id 2 exists with empty text and id 3 is absent; the string test expects both to fail to load.
constexpr CStringResource kStrings[] = {{1, 0x0409, "one"}, {2, 0x0409, ""}};
// AfxSetResourceHandle is given this object's address, so it has to live at namespace scope rather
// than inside a test.
const CResourceModule kModule = {kDialogs, kStrings, {}, nullptr};

class CBaseTestDlg : public CDialog {
public:
    CBaseTestDlg() : CDialog(kTestDialog) {}
    ~CBaseTestDlg() override = default;

    int m_nBaseClicks = 0;
    // One entry per WM_TIMER handled, so counting an id here counts that timer's ticks.
    std::vector<UINT> m_timerIds;

protected:
    void OnThrowMemory() { AfxThrowMemoryException(); }
    void OnTimer(UINT_PTR nIDEvent) { m_timerIds.push_back(static_cast<UINT>(nIDEvent)); }

    DECLARE_MESSAGE_MAP()
};

// CDerivedTestDlg's map names this class as its base, so a kThrowMemory click on the derived
// dialog finds its handler only by going on to this map.
BEGIN_MESSAGE_MAP(CBaseTestDlg, CDialog)
    ON_BN_CLICKED(kThrowMemory, &CBaseTestDlg::OnThrowMemory)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CDerivedTestDlg : public CBaseTestDlg {
public:
    ~CDerivedTestDlg() override = default;

    int m_nAfterThrow = 0;
    // Run by the kNested button, on the dialog that was clicked. Left empty, the click does
    // nothing.
    std::function<void(CDerivedTestDlg&)> m_nested;

protected:
    void OnThrowFile() { AfxThrowFileException(CFileException::fileNotFound, -1, "/x/y.flc"); }
    // An int is no CException, so this reaches the dispatch's report for unknown exceptions
    // instead of one that an exception object words itself.
    void OnThrowOther() { throw 42; }
    void OnNested()
    {
        if (m_nested)
            m_nested(*this);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedTestDlg, CBaseTestDlg)
    ON_BN_CLICKED(kThrowFile, &CDerivedTestDlg::OnThrowFile)
    ON_BN_CLICKED(kThrowOther, &CDerivedTestDlg::OnThrowOther)
    ON_BN_CLICKED(kNested, &CDerivedTestDlg::OnNested)
END_MESSAGE_MAP()

class WindowTest : public ::testing::Test {
protected:
    // The previous resource handle is kept so that TearDown can put it back; otherwise later tests
    // in the same process would look up their dialogs in kModule.
    void SetUp() override
    {
        uitest::EnsureWindowSystem();
        m_pPrevious = AfxGetResourceHandle();
        AfxSetResourceHandle(&kModule);
    }
    void TearDown() override { AfxSetResourceHandle(m_pPrevious); }

    // Runs the dialog modally with the script inside its loop; cancels it afterwards.
    static INT_PTR RunModal(CDialog& dlg, const std::function<void()>& script)
    {
        // Registered before DoModal because that call blocks until the dialog ends; the condition
        // comes true inside its loop, once the window exists and shows. A failed ASSERT in the
        // script leaves only the script, so the cancel below still runs and the test cannot hang
        // there.
        uidriver::When([&] { return IsWindow(dlg.m_hWnd) && uidriver::IsShownOnScreen(dlg.m_hWnd); }, [&] {
            script();
            // A script that clicked OK has already ended the dialog; the check keeps IDCANCEL from
            // replacing that result.
            if (dlg.IsWindowVisible())
                dlg.EndDialog(IDCANCEL);
        });
        return dlg.DoModal();
    }

    const CResourceModule* m_pPrevious = nullptr;
};

TEST(DialogUnits, ConvertWithTheTemplateFontsBaseUnits)
{
    // Halves round up: 395 units across are 395 * 6 / 4 = 592.5, so 593 pixels, and 4 down are
    // 6.5, so 7. Down, 7 units are 11.375, so 11.
    struct Case {
        int du;
        int x;
        int y;
    };
    // x: 6 pixels per 4 units, y: 13 per 8, rounded to the nearest pixel.
    for (const Case& c : {Case{0, 0, 0}, Case{4, 6, 7}, Case{8, 12, 13}, Case{926, 1389, 1505}, Case{395, 593, 642},
                          Case{1, 2, 2}, Case{14, 21, 23}, Case{7, 11, 11}}) {
        EXPECT_EQ(AfxDialogUnitsToPixelsX(c.du), c.x) << c.du;
        EXPECT_EQ(AfxDialogUnitsToPixelsY(c.du), c.y) << c.du;
    }
}

TEST_F(WindowTest, HandlersAreFoundThroughBaseMapsAndExceptionsAreReported)
{
    uitest::MessageBoxRecorder recorder;
    CDerivedTestDlg dlg;
    const INT_PTR result = RunModal(dlg, [&] {
        // Each handler's exception is reported as the library does; the dialog carries on.
        for (int nID : {kThrowMemory, kThrowFile, kThrowOther})
            uidriver::ClickButton(dlg.GetDlgItem(nID)->m_hWnd);
        // Stops the script before the indexing below if a box is missing.
        ASSERT_EQ(recorder.boxes.size(), 3U);
        EXPECT_EQ(recorder.boxes[0].text, "Out of memory.");
        EXPECT_EQ(recorder.boxes[0].type, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        EXPECT_EQ(recorder.boxes[1].text, "/x/y.flc was not found.");
        EXPECT_EQ(recorder.boxes[1].type, MB_OK | MB_ICONSTOP);
        EXPECT_EQ(recorder.boxes[2].text, "Internal application error.");
        EXPECT_EQ(recorder.boxes[2].type, MB_OK | MB_ICONSTOP);
        EXPECT_TRUE(IsWindow(dlg.m_hWnd));

        // OK comes from CDialog's own map, two bases up.
        uidriver::ClickButton(dlg.GetDlgItem(IDOK)->m_hWnd);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(WindowTest, TimersPostTheirIdsAndDieWithTheWindow)
{
    CBaseTestDlg dlg;
    RunModal(dlg, [&] {
        EXPECT_EQ(dlg.SetTimer(7, 15), 7U);
        EXPECT_EQ(dlg.SetTimer(9, 15), 9U);
        // Id 0 is refused: the return value is the timer's id, and 0 means none was set.
        EXPECT_EQ(dlg.SetTimer(0, 15), 0U);
        // Two ticks of each id show that the timers repeat and that neither displaces the other.
        EXPECT_TRUE(uidriver::WaitFor([&] {
            return std::count(dlg.m_timerIds.begin(), dlg.m_timerIds.end(), 7U) >= 2 &&
                   std::count(dlg.m_timerIds.begin(), dlg.m_timerIds.end(), 9U) >= 2;
        }));
        EXPECT_TRUE(dlg.KillTimer(9));
        EXPECT_FALSE(dlg.KillTimer(9));
        // Timer 7 is left running on purpose, so the count of 0 after the dialog closes shows that
        // destroying the window removed it.
        EXPECT_EQ(uidriver::LiveTimerCount(), 1);
    });
    EXPECT_EQ(uidriver::LiveTimerCount(), 0);
    EXPECT_FALSE(KillTimer(dlg.m_hWnd, 7));
    EXPECT_FALSE(KillTimer(nullptr, 7));
}

TEST_F(WindowTest, NestedDialogDisablesItsOwnerUntilItEnds)
{
    CDerivedTestDlg outer;
    outer.m_nested = [](CDerivedTestDlg& owner) {
        CBaseTestDlg inner;
        CDialog* pInner = &inner;
        uidriver::When([&] { return IsWindow(pInner->m_hWnd) && uidriver::IsShownOnScreen(pInner->m_hWnd); }, [&] {
            EXPECT_FALSE(IsWindowEnabled(owner.m_hWnd));
            // The button is not disabled itself; it takes no input because the window that holds
            // it is disabled.
            EXPECT_FALSE(uidriver::IsEffectivelyEnabled(owner.GetDlgItem(IDOK)->m_hWnd));
            EXPECT_TRUE(uidriver::IsEffectivelyEnabled(pInner->GetDlgItem(IDOK)->m_hWnd));
            // Esc cancels the inner dialog only.
            uidriver::PressKey(pInner->m_hWnd, uidriver::Key::Escape);
        });
        // CBaseTestDlg's constructor takes no parent, so the owner is set by hand before DoModal,
        // which disables it for as long as the inner loop runs.
        CWnd* pSavedParent = inner.m_pParentWnd;
        inner.m_pParentWnd = &owner;
        EXPECT_EQ(inner.DoModal(), IDCANCEL);
        inner.m_pParentWnd = pSavedParent;
        EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
    };
    const INT_PTR result = RunModal(outer, [&] {
        // The click runs m_nested, and with it the whole inner dialog, so the checks after it see
        // the outer one once the inner has ended.
        uidriver::ClickButton(outer.GetDlgItem(kNested)->m_hWnd);
        EXPECT_TRUE(IsWindow(outer.m_hWnd));
        EXPECT_TRUE(IsWindowEnabled(outer.m_hWnd));
    });
    // This IDCANCEL comes from RunModal's own cancel, since the Esc ended only the inner dialog.
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(WindowTest, MissingTemplateFailsDoModal)
{
    CDialog dlg(9999);
    // -1 is distinct from IDOK and IDCANCEL, so a caller can tell a dialog that never opened from
    // one that was dismissed.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(WindowTest, StringsLoadByIdAndMissingOrEmptyOnesFail)
{
    CString s;
    EXPECT_TRUE(AfxLoadString(1, s));
    EXPECT_EQ(s, "one");
    // The string still holds "one" here, so the check that follows shows that a failed load clears
    // it.
    EXPECT_FALSE(AfxLoadString(2, s));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(AfxLoadString(3, s));
}

}  // namespace
