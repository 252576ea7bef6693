// Command targets and message maps: static tables, built by macros, that route a message or a
// command to its handler. Every handler's signature is checked where its map is written.
#pragma once

#include <type_traits>

#include "platform/core/object.h"
#include "platform/ui/constants.h"

// Declared ahead because the thunk type below needs the name, while the class itself needs the
// entry type.
class CCmdTarget;

// A message map entry calls its handler through a thunk, so each entry checks the handler's
// exact signature where the map is written.
using AFX_PMSGTHUNK = LRESULT (*)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

// One row of a map. Every table ends with a row of zeros and a null thunk.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;    // notification code of WM_COMMAND, else 0
    UINT nID;      // first control or command id of WM_COMMAND, else 0
    // Inclusive, and equal to nID when the entry serves a single id: 100 to 103 covers four
    // controls.
    UINT nLastID;  // last id of the range
    AFX_PMSGTHUNK pfnThunk;
};

// One class's table and the way to its base's, so the maps form a chain from the derived class
// upwards.
struct AFX_MSGMAP {
    // A function, not a pointer to the map: each map is a static inside its function, built at the
    // first call, so the order in which source files are initialised does not matter.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Leaves the access at protected, so members declared after it need their own access specifier.
// The override makes it usable only in classes derived from CCmdTarget.
#define DECLARE_MESSAGE_MAP()                      \
protected:                                         \
    static const AFX_MSGMAP* GetThisMessageMap();  \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function body and its table, so only entry macros may stand between this and
// END_MESSAGE_MAP. The aliases let the entries and the closing macro name the classes without
// being given them again. Since the entries sit inside a member function, they may name protected
// and private handlers of the class.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                    \
    {                                                                                  \
        using ThisClass = theClass;                                                    \
        using TheBaseClass = baseClass;                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the closing row, links the base's map and returns the result. The assertion matters because
// the base's thunks cast the target to the base class, which would be wrong for an unrelated one.
#define END_MESSAGE_MAP()                                                                           \
    {0, 0, 0, 0, nullptr}                                                                           \
    }                                                                                               \
    ;                                                                                               \
    static_assert(std::is_base_of_v<TheBaseClass, ThisClass>, "the base map must be of a base");   \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                             \
    }

// An unchecked cast: it holds because an object is searched only through the maps of its own class
// and its bases. It needs the names ThisClass and pTarget in scope.
#define AFX_THUNK_TARGET static_cast<ThisClass*>(pTarget)

// Storing the handler in an exactly typed member pointer is the signature check: a wrong parameter
// or return type fails to compile. The call through it is still virtual, so an override in a
// further derived class runs. The lambda captures nothing, which lets it convert to the plain
// function pointer of the entry.
#define ON_WM_PAINT()                                                                    \
    {WM_PAINT, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {            \
         void (ThisClass::*pfn)() = &ThisClass::OnPaint;                                 \
         (AFX_THUNK_TARGET->*pfn)();                                                     \
         return 0;                                                                       \
     }},

// The command is passed on whole, low four bits included, so a handler should mask with 0xFFF0
// before comparing, as the default processing does.
#define ON_WM_SYSCOMMAND()                                                                       \
    {WM_SYSCOMMAND, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
         void (ThisClass::*pfn)(UINT, LPARAM) = &ThisClass::OnSysCommand;                        \
         (AFX_THUNK_TARGET->*pfn)(static_cast<UINT>(wParam), lParam);                            \
         return 0;                                                                               \
     }},

// lParam is passed on as a text pointer without a test, so the handler must be ready for null.
#define ON_WM_SETTINGCHANGE()                                                                 \
    {WM_SETTINGCHANGE, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
         void (ThisClass::*pfn)(UINT, LPCSTR) = &ThisClass::OnSettingChange;                       \
         (AFX_THUNK_TARGET->*pfn)(static_cast<UINT>(wParam), reinterpret_cast<LPCSTR>(lParam));     \
         return 0;                                                                                 \
     }},

// Here the handler's return value is the message's result, so the handle is carried back as an
// LRESULT in place of the fixed 0.
#define ON_WM_QUERYDRAGICON()                                                             \
    {WM_QUERYDRAGICON, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {     \
         HCURSOR (ThisClass::*pfn)() = &ThisClass::OnQueryDragIcon;                       \
         return reinterpret_cast<LRESULT>((AFX_THUNK_TARGET->*pfn)());                    \
     }},

// wParam carries the timer's id, by which one handler can tell several timers apart.
#define ON_WM_TIMER()                                                                   \
    {WM_TIMER, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM) -> LRESULT {    \
         void (ThisClass::*pfn)(UINT_PTR) = &ThisClass::OnTimer;                        \
         (AFX_THUNK_TARGET->*pfn)(static_cast<UINT_PTR>(wParam));                       \
         return 0;                                                                      \
     }},

// First and last id are the same, making a range of one. The handler gets no arguments; pass it as
// a qualified member pointer, such as &CClass::OnFunction.
#define ON_COMMAND(id, memberFxn)                                                                       \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id),                              \
     [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {                                               \
         void (ThisClass::*pfn)() = memberFxn;                                                          \
         (AFX_THUNK_TARGET->*pfn)();                                                                    \
         return 0;                                                                                      \
     }},

// Differs from ON_COMMAND only in the notification code. The handler is not told which button was
// clicked, so one shared by several buttons is better entered with ON_CONTROL_RANGE.
#define ON_BN_CLICKED(id, memberFxn)                                                                    \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id),                              \
     [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {                                               \
         void (ThisClass::*pfn)() = memberFxn;                                                          \
         (AFX_THUNK_TARGET->*pfn)();                                                                    \
         return 0;                                                                                      \
     }},

// One handler for a notification from a range of controls; it is given the control's id.
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                             \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(idLast),       \
     [](CCmdTarget* pTarget, WPARAM wParam, LPARAM) -> LRESULT {                                          \
         void (ThisClass::*pfn)(UINT) = memberFxn;                                                        \
         (AFX_THUNK_TARGET->*pfn)(LOWORD(wParam));                                                        \
         return 0;                                                                                        \
     }},

// For messages without a macro of their own: both parameters arrive raw, and the handler's result
// goes back to the sender unchanged. Not the way to take WM_COMMAND, which CWnd routes by id and
// code instead.
#define ON_MESSAGE(message, memberFxn)                                                                 \
    {static_cast<UINT>(message), 0, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
         LRESULT (ThisClass::*pfn)(WPARAM, LPARAM) = memberFxn;                                        \
         return (AFX_THUNK_TARGET->*pfn)(wParam, lParam);                                              \
     }},

// The root of classes with message maps. It knows nothing of windows, so commands can also be
// routed to objects that have none; thunks receive their target as this type.
class CCmdTarget : public CObject {
public:
    // Runs the WM_COMMAND entry for the id and code; FALSE when no map has one.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    // The static form names one given class's map, which is what a derived map links to; protected
    // access is enough for that.
    static const AFX_MSGMAP* GetThisMessageMap();
    // The virtual form yields the map of the object's actual class, so a search begun in base code
    // still starts at the most derived table.
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The first entry of this class's maps, derived first, that takes the message.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

