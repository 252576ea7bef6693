#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/core/memory.h"
#include "platform/gdi/handle_map.h"

namespace {

class CBitmapObject final : public HBITMAP__ {
public:
    explicit CBitmapObject(CSurface surface) : HBITMAP__(OBJ_BITMAP), m_surface(std::move(surface)) {}

    CSurface m_surface;
    int m_nSelections = 0;  // device contexts it is selected into
};

}  // namespace

struct HICON__ {
    CSurface m_color;
    std::vector<BYTE> m_mask;  // 1 where the pixel belongs to the icon's shape
};

// A part of the target that drawing reaches: its clip box in the target's coordinates, and what
// is added to the context's coordinates to give the target's.
struct CTargetPart {
    CSurface* pTarget;
    CRect rcClip;
    LONGLONG dx, dy;
};

struct HDC__ {
    bool m_bMemory = false;
    CSurface* m_pSurface = nullptr;      // a surface context's target
    CBitmapObject* m_pBitmap = nullptr;  // a memory context's selected bitmap
    DCChangedHook m_onChanged;
    CRect m_rcChanged;                   // in the target's coordinates
    bool m_bClip = false;
    CRect m_rcClip;                      // in the context's coordinates
    std::vector<CSurfaceBand> m_bands;   // none: the context's coordinates are the target's

    CSurface* Target() const { return m_bMemory ? (m_pBitmap != nullptr ? &m_pBitmap->m_surface : nullptr) : m_pSurface; }

    // Runs fn(const CTargetPart&) for the whole target within the clip rectangle, or for each
    // band's part of it.
    template <class Fn>
    void ForEachPart(Fn fn) const
    {
        CSurface* pTarget = Target();
        if (pTarget == nullptr)
            return;
        if (m_bands.empty()) {
            CRect rc = pTarget->GetRect();
            if (!m_bClip || rc.IntersectRect(rc, m_rcClip))
                fn(CTargetPart{pTarget, rc, 0, 0});
            return;
        }
        for (const CSurfaceBand& band : m_bands) {
            CRect rc = band.rcClient;
            if (m_bClip && !rc.IntersectRect(rc, m_rcClip))
                continue;
            const int dx = band.ptSurface.x - band.rcClient.left;
            const int dy = band.ptSurface.y - band.rcClient.top;
            rc.OffsetRect(dx, dy);
            if (rc.IntersectRect(rc, pTarget->GetRect()))
                fn(CTargetPart{pTarget, rc, dx, dy});
        }
    }

    // The bounds drawing reaches, in the context's coordinates.
    CRect ClipBox() const
    {
        CRect rcBox;
        ForEachPart([&rcBox](const CTargetPart& part) {
            CRect rc = part.rcClip;
            rc.OffsetRect(static_cast<int>(-part.dx), static_cast<int>(-part.dy));
            rcBox.UnionRect(rcBox, rc);
        });
        return rcBox;
    }

    // The part holding a point of the context, or null.
    std::optional<CTargetPart> PartAt(int x, int y) const
    {
        std::optional<CTargetPart> found;
        ForEachPart([&](const CTargetPart& part) {
            if (!found && part.rcClip.PtInRect(CPoint(static_cast<int>(x + part.dx), static_cast<int>(y + part.dy))))
                found = part;
        });
        return found;
    }

    void Changed(const CRect& rc) { m_rcChanged.UnionRect(m_rcChanged, rc); }
};

namespace {

// The live objects of each kind. Deleted bitmaps still selected somewhere wait in m_retired.
// The registry lives until the process ends, so wrappers destroyed late still find it.
struct Registry {
    std::unordered_map<const HGDIOBJ__*, std::unique_ptr<CBitmapObject>> m_bitmaps;
    std::unordered_map<const CBitmapObject*, std::unique_ptr<CBitmapObject>> m_retired;
    std::unordered_map<const HICON__*, std::unique_ptr<HICON__>> m_icons;
    std::unordered_map<const HDC__*, std::unique_ptr<HDC__>> m_dcs;
};

Registry& Objects()
{
    static Registry& registry = *new Registry;
    return registry;
}

// The live object behind a handle, or null for a null, dead or foreign handle.
template <class Map, class Handle>
auto* LiveObject(Map& objects, Handle h)
{
    const auto it = h != nullptr ? objects.find(h) : objects.end();
    return it != objects.end() ? it->second.get() : nullptr;
}

CBitmapObject* LiveBitmap(HGDIOBJ hObject)
{
    return LiveObject(Objects().m_bitmaps, hObject);
}

HDC__* LiveDC(HDC hdc)
{
    return LiveObject(Objects().m_dcs, hdc);
}

HICON__* LiveIcon(HICON hIcon)
{
    return LiveObject(Objects().m_icons, hIcon);
}

HBITMAP Register(std::unique_ptr<CBitmapObject> pBitmap)
{
    CBitmapObject* p = pBitmap.get();
    Objects().m_bitmaps.emplace(p, std::move(pBitmap));
    return p;
}

// A bitmap leaves a device context; a deleted one is freed with its last selection.
void Deselect(CBitmapObject* pBitmap)
{
    if (pBitmap == nullptr)
        return;
    if (--pBitmap->m_nSelections == 0)
        Objects().m_retired.erase(pBitmap);
}

// The part of a w x h copy from (xSrc, ySrc) of the source to (xDest, yDest) that lies inside
// both the source surface and the target's clip box; computed in 64 bits so no coordinate can
// overflow.
struct CopyArea {
    int xSrc, ySrc, xDest, yDest, cx, cy;
};

bool ClipCopy(const CSurface& src, const CRect& rcDest, LONGLONG xDest, LONGLONG yDest, LONGLONG xSrc,
              LONGLONG ySrc, LONGLONG cx, LONGLONG cy, CopyArea& area)
{
    const auto clip = [](LONGLONG& d, LONGLONG& s, LONGLONG& n, LONGLONG srcEnd, LONGLONG destBegin,
                         LONGLONG destEnd) {
        if (s < 0) {
            d -= s;
            n += s;
            s = 0;
        }
        if (d < destBegin) {
            s += destBegin - d;
            n -= destBegin - d;
            d = destBegin;
        }
        n = std::min({n, srcEnd - s, destEnd - d});
    };
    clip(xDest, xSrc, cx, src.GetWidth(), rcDest.left, rcDest.right);
    clip(yDest, ySrc, cy, src.GetHeight(), rcDest.top, rcDest.bottom);
    if (cx <= 0 || cy <= 0)
        return false;
    area = {static_cast<int>(xSrc), static_cast<int>(ySrc), static_cast<int>(xDest), static_cast<int>(yDest),
            static_cast<int>(cx), static_cast<int>(cy)};
    return true;
}

// Copies rows of the source to the target; each row goes through `copyRow(dest, src, n)`. When
// source and target are one surface the source rows are taken first, so an overlap reads no
// pixel that the copy has already written.
template <class CopyRow>
BOOL CopyRect(HDC hdcDest, int xDest, int yDest, int cx, int cy, HDC hdcSrc, int xSrc, int ySrc, CopyRow copyRow)
{
    HDC__* pDest = LiveDC(hdcDest);
    HDC__* pSrc = LiveDC(hdcSrc);
    if (pDest == nullptr || pSrc == nullptr || cx <= 0 || cy <= 0 || !pSrc->m_bands.empty())
        return FALSE;
    const CSurface* pSource = pSrc->Target();
    if (pSource == nullptr)
        return TRUE;  // nothing to copy from
    pDest->ForEachPart([&](const CTargetPart& part) {
        CSurface* pTarget = part.pTarget;
        CopyArea a{};
        if (!ClipCopy(*pSource, part.rcClip, xDest + part.dx, yDest + part.dy, xSrc, ySrc, cx, cy, a))
            return;
        if (pTarget == pSource) {
            const std::unique_ptr<DWORD[]> copy(AfxNewArray<DWORD>(a.cx));
            const bool bUpward = a.yDest > a.ySrc;
            for (int n = 0; n < a.cy; ++n) {
                const int k = bUpward ? a.cy - 1 - n : n;
                std::memcpy(copy.get(), pSource->GetRow(a.ySrc + k) + a.xSrc, static_cast<std::size_t>(a.cx) * sizeof(DWORD));
                copyRow(pTarget->GetRow(a.yDest + k) + a.xDest, copy.get(), a.cx);
            }
        } else {
            for (int k = 0; k < a.cy; ++k)
                copyRow(pTarget->GetRow(a.yDest + k) + a.xDest, pSource->GetRow(a.ySrc + k) + a.xSrc, a.cx);
        }
        pDest->Changed(CRect(a.xDest, a.yDest, a.xDest + a.cx, a.yDest + a.cy));
    });
    return TRUE;
}

// Copies a source rectangle onto a target rectangle of another size, nearest neighbour: target
// pixel (xDest + i, yDest + j) takes source pixel (xSrc + i * cxSrc / cxDest, ySrc + j * cySrc /
// cyDest) through `blend(dest, src)`. Target pixels outside the clip box, or whose source pixel
// lies outside the source surface, are left alone. All coordinates are worked out in 64 bits.
template <class Blend>
BOOL ScaledCopy(HDC hdcDest, int xDestIn, int yDestIn, int cxDest, int cyDest, HDC hdcSrc, int xSrc, int ySrc, int cxSrc,
                int cySrc, Blend blend)
{
    HDC__* pDest = LiveDC(hdcDest);
    HDC__* pSrc = LiveDC(hdcSrc);
    if (pDest == nullptr || pSrc == nullptr || cxDest <= 0 || cyDest <= 0 || cxSrc <= 0 || cySrc <= 0 ||
        !pSrc->m_bands.empty())
        return FALSE;
    const CSurface* pSource = pSrc->Target();
    if (pDest->Target() == nullptr || pSource == nullptr)
        return TRUE;
    // One surface scaled onto itself would read pixels it has already written.
    if (pDest->Target() == pSource)
        return FALSE;
    // The target pixels whose source lies inside the source: source(i) = src0 + i * ns / nd is
    // monotonic, so they form one run [first, last] on each axis.
    const auto span = [](LONGLONG d0, LONGLONG nd, LONGLONG s0, LONGLONG ns, LONGLONG srcEnd, LONGLONG clipBegin,
                         LONGLONG clipEnd, LONGLONG& first, LONGLONG& last) {
        first = std::max(d0, clipBegin);
        last = std::min(d0 + nd, clipEnd) - 1;
        // Smallest i with s0 + i * ns / nd >= 0, and largest with it below srcEnd.
        if (s0 < 0)
            first = std::max(first, d0 + (-s0 * nd + ns - 1) / ns);
        if (s0 + ns > srcEnd)
            last = std::min(last, d0 + ((srcEnd - s0) * nd + ns - 1) / ns - 1);
        return first <= last;
    };
    // Each part of the target in turn, in its own coordinates.
    pDest->ForEachPart([&](const CTargetPart& part) {
        const LONGLONG xDest = xDestIn + part.dx;
        const LONGLONG yDest = yDestIn + part.dy;
        CSurface* pTarget = part.pTarget;
        const CRect& rcClip = part.rcClip;
        LONGLONG x0, x1, y0, y1;
        if (!span(xDest, cxDest, xSrc, cxSrc, pSource->GetWidth(), rcClip.left, rcClip.right, x0, x1) ||
            !span(yDest, cyDest, ySrc, cySrc, pSource->GetHeight(), rcClip.top, rcClip.bottom, y0, y1))
            return;
        const auto nWidth = static_cast<std::size_t>(x1 - x0 + 1);
        const std::unique_ptr<int[]> xMap(AfxNewArray<int>(static_cast<LONGLONG>(nWidth)));
        for (std::size_t i = 0; i < nWidth; ++i)
            xMap[i] = static_cast<int>(xSrc + (x0 - xDest + static_cast<LONGLONG>(i)) * cxSrc / cxDest);
        // A source line is scaled once into a line of the target's width, which then serves every
        // target line it covers (a zoom of 4 uses it 4 times), blended in a plain loop.
        const std::unique_ptr<DWORD[]> line(AfxNewArray<DWORD>(static_cast<LONGLONG>(nWidth)));
        LONGLONG syLine = -1;
        for (LONGLONG y = y0; y <= y1; ++y) {
            const LONGLONG sy = ySrc + (y - yDest) * cySrc / cyDest;
            if (sy != syLine) {
                const DWORD* pIn = pSource->GetRow(static_cast<int>(sy));
                for (std::size_t i = 0; i < nWidth; ++i)
                    line[i] = pIn[xMap[i]];
                syLine = sy;
            }
            const DWORD* __restrict pIn = line.get();
            DWORD* __restrict pOut = pTarget->GetRow(static_cast<int>(y)) + x0;
            for (std::size_t i = 0; i < nWidth; ++i)
                pOut[i] = blend(pOut[i], pIn[i]);
        }
        pDest->Changed(CRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 + 1), static_cast<int>(y1 + 1)));
    });
    return TRUE;
}

}  // namespace

// --- Bitmaps -------------------------------------------------------------------------------

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitsPerPixel, const void* lpBits)
{
    if (nPlanes != 1 || nBitsPerPixel != 32 || nWidth <= 0 || nHeight <= 0)
        return nullptr;
    try {
        CSurface surface(nWidth, nHeight);
        if (lpBits != nullptr)
            std::memcpy(surface.GetBits(), lpBits, static_cast<std::size_t>(surface.GetPixelCount()) * sizeof(DWORD));
        return Register(std::make_unique<CBitmapObject>(std::move(surface)));
    } catch (const CMemoryException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HBITMAP AfxCreateBitmapFromPixels(int cx, int cy, CPixelBuffer pixels)
{
    if (cx <= 0 || cy <= 0 || !pixels)
        return nullptr;
    try {
        return Register(std::make_unique<CBitmapObject>(CSurface(cx, cy, std::move(pixels))));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ hObject)
{
    if (hObject == nullptr)
        return FALSE;
    auto& objects = Objects();
    const auto it = objects.m_bitmaps.find(hObject);
    if (it == objects.m_bitmaps.end())
        return FALSE;
    AfxForgetGdiHandle(hObject);
    std::unique_ptr<CBitmapObject> pBitmap = std::move(it->second);
    objects.m_bitmaps.erase(it);
    if (pBitmap->m_nSelections > 0) {
        CBitmapObject* p = pBitmap.get();
        objects.m_retired.emplace(p, std::move(pBitmap));
    }
    return TRUE;
}

int GetObjectType(HGDIOBJ hObject)
{
    return LiveBitmap(hObject) != nullptr ? OBJ_BITMAP : 0;
}

HBITMAP AfxAsBitmap(HGDIOBJ hObject)
{
    return LiveBitmap(hObject);
}

CSurface* AfxGetBitmapSurface(HBITMAP hBitmap)
{
    CBitmapObject* p = LiveBitmap(hBitmap);
    return p != nullptr ? &p->m_surface : nullptr;
}

// --- Icons ---------------------------------------------------------------------------------

HICON AfxCreateIconFromARGB(int cx, int cy, const DWORD* pArgb)
{
    if (cx <= 0 || cy <= 0 || pArgb == nullptr)
        return nullptr;
    try {
        auto pIcon = std::make_unique<HICON__>();
        pIcon->m_color = CSurface(cx, cy);
        const auto nCount = static_cast<std::size_t>(pIcon->m_color.GetPixelCount());
        pIcon->m_mask.resize(nCount);
        DWORD* pColor = pIcon->m_color.GetBits();
        for (std::size_t i = 0; i < nCount; ++i) {
            pColor[i] = pArgb[i] & 0x00FFFFFF;
            pIcon->m_mask[i] = (pArgb[i] >> 24) >= 128 ? 1 : 0;
        }
        HICON h = pIcon.get();
        Objects().m_icons.emplace(h, std::move(pIcon));
        return h;
    } catch (const CMemoryException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BOOL DestroyIcon(HICON hIcon)
{
    return hIcon != nullptr && Objects().m_icons.erase(hIcon) == 1;
}

CSize AfxGetIconSize(HICON hIcon)
{
    const HICON__* p = LiveIcon(hIcon);
    return p != nullptr ? p->m_color.GetSize() : CSize();
}

std::vector<DWORD> AfxGetIconARGB(HICON hIcon)
{
    const HICON__* p = LiveIcon(hIcon);
    if (p == nullptr)
        return {};
    const DWORD* pColor = p->m_color.GetBits();
    std::vector<DWORD> argb(p->m_mask.size());
    for (std::size_t i = 0; i < argb.size(); ++i)
        argb[i] = pColor[i] | (p->m_mask[i] != 0 ? 0xFF000000u : 0u);
    return argb;
}

// --- Device contexts -----------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc)
{
    if (hdc != nullptr && LiveDC(hdc) == nullptr)
        return nullptr;
    auto pDC = std::make_unique<HDC__>();
    pDC->m_bMemory = true;
    HDC h = pDC.get();
    Objects().m_dcs.emplace(h, std::move(pDC));
    return h;
}

HDC AfxCreateSurfaceDC(CSurface* pSurface, DCChangedHook onChanged, std::vector<CSurfaceBand> bands)
{
    if (pSurface == nullptr)
        return nullptr;
    auto pDC = std::make_unique<HDC__>();
    pDC->m_pSurface = pSurface;
    pDC->m_onChanged = std::move(onChanged);
    pDC->m_bands = std::move(bands);
    HDC h = pDC.get();
    Objects().m_dcs.emplace(h, std::move(pDC));
    return h;
}

BOOL DeleteDC(HDC hdc)
{
    if (hdc == nullptr)
        return FALSE;
    auto& dcs = Objects().m_dcs;
    const auto it = dcs.find(hdc);
    if (it == dcs.end())
        return FALSE;
    std::unique_ptr<HDC__> pDC = std::move(it->second);
    dcs.erase(it);
    Deselect(pDC->m_pBitmap);
    // The context is gone before the hook runs, so a hook that throws leaves nothing behind.
    if (pDC->m_onChanged && !pDC->m_rcChanged.IsRectEmpty())
        pDC->m_onChanged(pDC->m_rcChanged);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject)
{
    HDC__* pDC = LiveDC(hdc);
    if (pDC == nullptr || !pDC->m_bMemory)
        return nullptr;
    CBitmapObject* pNew = nullptr;
    if (hObject != nullptr) {
        pNew = LiveBitmap(hObject);
        if (pNew == nullptr)
            return nullptr;
    }
    CBitmapObject* pOld = pDC->m_pBitmap;
    // A deleted bitmap has no handle to give back.
    HGDIOBJ hOld = pOld != nullptr && LiveBitmap(pOld) != nullptr ? pOld : nullptr;
    if (pNew != nullptr)
        ++pNew->m_nSelections;
    pDC->m_pBitmap = pNew;
    Deselect(pOld);
    return hOld;
}

HBITMAP AfxGetCurrentBitmap(HDC hdc)
{
    const HDC__* pDC = LiveDC(hdc);
    return pDC != nullptr ? LiveBitmap(pDC->m_pBitmap) : nullptr;
}

CSurface* AfxGetDCSurface(HDC hdc)
{
    const HDC__* pDC = LiveDC(hdc);
    return pDC != nullptr ? pDC->Target() : nullptr;
}

BOOL IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    HDC__* pDC = LiveDC(hdc);
    if (pDC == nullptr)
        return FALSE;
    CRect rc(left, top, right, bottom);
    rc.NormalizeRect();
    if (pDC->m_bClip)
        rc.IntersectRect(rc, pDC->m_rcClip);
    pDC->m_rcClip = rc;
    pDC->m_bClip = true;
    return TRUE;
}

CRect AfxGetDCClipBox(HDC hdc)
{
    const HDC__* pDC = LiveDC(hdc);
    return pDC != nullptr ? pDC->ClipBox() : CRect();
}

CRect AfxGetDCChangedRect(HDC hdc, BOOL bReset)
{
    HDC__* pDC = LiveDC(hdc);
    if (pDC == nullptr)
        return CRect();
    const CRect rc = pDC->m_rcChanged;
    if (bReset)
        pDC->m_rcChanged.SetRectEmpty();
    return rc;
}

BOOL AfxFillSolidRect(HDC hdc, LPCRECT lpRect, COLORREF cr)
{
    HDC__* pDC = LiveDC(hdc);
    if (pDC == nullptr || lpRect == nullptr)
        return FALSE;
    const DWORD pixel = PixelFromColorref(cr & 0x00FFFFFF);
    pDC->ForEachPart([&](const CTargetPart& part) {
        CRect rc(lpRect);
        rc.OffsetRect(static_cast<int>(part.dx), static_cast<int>(part.dy));
        if (!rc.IntersectRect(rc, part.rcClip))
            return;
        for (int y = rc.top; y < rc.bottom; ++y)
            std::fill_n(part.pTarget->GetRow(y) + rc.left, rc.Width(), pixel);
        pDC->Changed(rc);
    });
    return TRUE;
}

BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int nDestWidth, int nDestHeight, HDC hdcSrc, int xSrc,
                    int ySrc, int nSrcWidth, int nSrcHeight, UINT crTransparent)
{
    const DWORD key = PixelFromColorref(crTransparent & 0x00FFFFFF);
    if (nDestWidth != nSrcWidth || nDestHeight != nSrcHeight)
        return ScaledCopy(hdcDest, xDest, yDest, nDestWidth, nDestHeight, hdcSrc, xSrc, ySrc, nSrcWidth, nSrcHeight,
                          [key](DWORD d, DWORD s) {
                              const DWORD keep = -static_cast<DWORD>((s & 0x00FFFFFF) == key);
                              return (d & keep) | (s & ~keep);
                          });
    return CopyRect(hdcDest, xDest, yDest, nDestWidth, nDestHeight, hdcSrc, xSrc, ySrc,
                    [key](DWORD* __restrict pDest, const DWORD* __restrict pSrc, int n) {
                        // Branch-free, so the compiler can do several pixels at a time.
                        for (int i = 0; i < n; ++i) {
                            const DWORD s = pSrc[i];
                            const DWORD keep = -static_cast<DWORD>((s & 0x00FFFFFF) == key);
                            pDest[i] = (pDest[i] & keep) | (s & ~keep);
                        }
                    });
}

BOOL BitBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    if (rop != SRCCOPY)
        return FALSE;
    return CopyRect(hdcDest, x, y, cx, cy, hdcSrc, x1, y1, [](DWORD* pDest, const DWORD* pSrc, int n) {
        std::memcpy(pDest, pSrc, static_cast<std::size_t>(n) * sizeof(DWORD));
    });
}

BOOL StretchBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                DWORD rop)
{
    if (rop != SRCCOPY)
        return FALSE;
    if (cx == cxSrc && cy == cySrc)
        return BitBlt(hdcDest, x, y, cx, cy, hdcSrc, xSrc, ySrc, rop);
    return ScaledCopy(hdcDest, x, y, cx, cy, hdcSrc, xSrc, ySrc, cxSrc, cySrc, [](DWORD, DWORD s) { return s; });
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon)
{
    HDC__* pDC = LiveDC(hdc);
    const HICON__* pIcon = LiveIcon(hIcon);
    if (pDC == nullptr || pIcon == nullptr)
        return FALSE;
    const int nIconWidth = pIcon->m_color.GetWidth();
    pDC->ForEachPart([&](const CTargetPart& part) {
        CopyArea a{};
        if (!ClipCopy(pIcon->m_color, part.rcClip, x + part.dx, y + part.dy, 0, 0, nIconWidth, pIcon->m_color.GetHeight(), a))
            return;
        for (int k = 0; k < a.cy; ++k) {
            const DWORD* pSrc = pIcon->m_color.GetRow(a.ySrc + k) + a.xSrc;
            const BYTE* pMask = pIcon->m_mask.data() + static_cast<std::size_t>(a.ySrc + k) * nIconWidth + a.xSrc;
            DWORD* pDest = part.pTarget->GetRow(a.yDest + k) + a.xDest;
            for (int i = 0; i < a.cx; ++i)
                if (pMask[i] != 0)
                    pDest[i] = pSrc[i];
        }
        pDC->Changed(CRect(a.xDest, a.yDest, a.xDest + a.cx, a.yDest + a.cy));
    });
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    const HDC__* pDC = LiveDC(hdc);
    const std::optional<CTargetPart> part = pDC != nullptr ? pDC->PartAt(x, y) : std::nullopt;
    if (!part)
        return CLR_INVALID;
    return ColorrefFromPixel(part->pTarget->GetPixel(static_cast<int>(x + part->dx), static_cast<int>(y + part->dy)) & 0x00FFFFFF);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF cr)
{
    HDC__* pDC = LiveDC(hdc);
    const std::optional<CTargetPart> part = pDC != nullptr ? pDC->PartAt(x, y) : std::nullopt;
    if (!part)
        return CLR_INVALID;
    const int xTarget = static_cast<int>(x + part->dx);
    const int yTarget = static_cast<int>(y + part->dy);
    part->pTarget->SetPixel(xTarget, yTarget, PixelFromColorref(cr & 0x00FFFFFF));
    pDC->Changed(CRect(xTarget, yTarget, xTarget + 1, yTarget + 1));
    return cr & 0x00FFFFFF;
}
