// Points, sizes and rectangles in pixels. A rectangle includes its left and top edges and
// excludes its right and bottom ones.
#pragma once

#include <algorithm>

#include "platform/core/types.h"

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Adds no data to POINT, so a CPoint can be used as a POINT and built back from one without loss.
class CPoint : public POINT {
public:
    constexpr CPoint() : POINT{0, 0} {}
    constexpr CPoint(int x0, int y0) : POINT{x0, y0} {}
    constexpr CPoint(POINT pt) : POINT(pt) {}

    friend constexpr bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

class CSize : public SIZE {
public:
    constexpr CSize() : SIZE{0, 0} {}
    constexpr CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
    constexpr CSize(SIZE size) : SIZE(size) {}

    friend constexpr bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

// Edges are stored as given, never put in order: CRect(10, 0, 4, 5) has a Width of -6 and counts
// as empty until NormalizeRect swaps its sides.
class CRect : public RECT {
public:
    constexpr CRect() : RECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& rc) : RECT(rc) {}
    // Reads through the pointer at once, so prc must not be null.
    constexpr CRect(LPCRECT prc) : RECT(*prc) {}
    // The far edges are sums: point (10, 20) with size (30, 40) gives right 40 and bottom 60.
    constexpr CRect(POINT topLeft, SIZE size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy}
    {
    }

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return CSize(Width(), Height()); }
    // The division rounds toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
    constexpr CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Empty: no area (right <= left or bottom <= top).
    constexpr BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    // With left 0 and right 10, x = 9 is inside and x = 10 is not, so rectangles that share an
    // edge never both claim a point.
    constexpr BOOL PtInRect(POINT pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }

    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int dx, int dy) { SetRect(left + dx, top + dy, right + dx, bottom + dy); }
    void NormalizeRect()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    // The common part of two rectangles; FALSE and an empty (null) result when they share none.
    BOOL IntersectRect(LPCRECT a, LPCRECT b)
    {
        // The later start and the earlier end on each axis: 0..10 and 5..20 meet in 5..10. SetRect
        // takes its arguments by value, so a or b may be this rectangle.
        SetRect(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                std::min(a->bottom, b->bottom));
        // Rectangles that only touch, such as 0..10 and 10..20, give left = right = 10 and end
        // here.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        return TRUE;
    }
    // The smallest rectangle holding both; empty rectangles do not count.
    BOOL UnionRect(LPCRECT a, LPCRECT b)
    {
        // Copies are taken first, since a or b may point to this rectangle, which is overwritten
        // below.
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty())
            *this = rb.IsRectEmpty() ? CRect() : rb;
        else if (rb.IsRectEmpty())
            *this = ra;
        else
            SetRect(std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
                    std::max(ra.bottom, rb.bottom));
        return !IsRectEmpty();
    }

    // The pointer refers to this object itself, so a function given it can change the rectangle,
    // and it is valid only as long as the object lives.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    friend constexpr bool operator==(const CRect& a, const CRect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};
