// Colours, graphics handles and constants of the graphics layer.
#pragma once

#include "platform/core/types.h"

// A colour as the program passes it: red in bits 0-7, green in 8-15, blue in 16-23.
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}
constexpr BYTE GetRValue(COLORREF cr) { return static_cast<BYTE>(cr & 0xFF); }
constexpr BYTE GetGValue(COLORREF cr) { return static_cast<BYTE>((cr >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF cr) { return static_cast<BYTE>((cr >> 16) & 0xFF); }

// A pixel of a 32-bit surface holds red in bits 16-23, green in 8-15 and blue in 0-7; the top
// byte is carried along but takes no part in colour comparisons.
constexpr DWORD PixelFromColorref(COLORREF cr)
{
    return (cr & 0xFF) << 16 | (cr & 0xFF00) | ((cr >> 16) & 0xFF);
}
constexpr COLORREF ColorrefFromPixel(DWORD pixel)
{
    return (pixel & 0xFF) << 16 | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}

// Graphics objects are known to callers only by their handles. A bitmap handle converts to a
// plain object handle, as the system's calls expect; nothing outside the layer creates them.
struct HGDIOBJ__ {
protected:
    explicit HGDIOBJ__(int nType) : m_nObjectType(nType) {}
    ~HGDIOBJ__() = default;
    HGDIOBJ__(const HGDIOBJ__&) = delete;
    HGDIOBJ__& operator=(const HGDIOBJ__&) = delete;

public:
    const int m_nObjectType;
};
struct HBITMAP__ : HGDIOBJ__ {
protected:
    using HGDIOBJ__::HGDIOBJ__;
    ~HBITMAP__() = default;
};
using HGDIOBJ = HGDIOBJ__*;
using HBITMAP = HBITMAP__*;

// Device contexts and icons are opaque.
struct HDC__;
using HDC = HDC__*;
struct HICON__;
using HICON = HICON__*;

inline constexpr int OBJ_BITMAP = 7;

// Raster operation of a plain copy.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
