// CGdiObject and CBitmap: wrapper objects that own a graphics handle and delete it.
#pragma once

#include "platform/core/object.h"
#include "platform/gdi/gdi.h"

class CGdiObject : public CObject {
public:
    const CRuntimeClass* GetRuntimeClass() const override;
    static const CRuntimeClass classCGdiObject;

    CGdiObject() = default;
    // Deletes the object it holds.
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Takes over a handle and enters this object as its permanent wrapper. Refused (FALSE) for
    // a null or invalid handle, for a handle another object already holds, and while this
    // object holds one.
    BOOL Attach(HGDIOBJ hObject);
    // Gives up the handle without deleting it; null when there was none.
    HGDIOBJ Detach();
    // Detaches the handle and deletes the graphics object; FALSE when there was none.
    BOOL DeleteObject();

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }

    // The permanent wrapper of a handle; for a live handle that has none, a temporary wrapper
    // that does not own it and lasts until the handle is deleted. Null for a null or invalid
    // handle.
    static CGdiObject* FromHandle(HGDIOBJ hObject);

    HGDIOBJ m_hObject = nullptr;
};

class CBitmap : public CGdiObject {
public:
    const CRuntimeClass* GetRuntimeClass() const override;
    static const CRuntimeClass classCBitmap;

    // Creates a bitmap as ::CreateBitmap does and attaches it. FALSE when creation fails or a
    // bitmap is already attached.
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);

    // The bitmap's size, or 0 x 0 with no bitmap.
    CSize GetBitmapSize() const;
    // The bitmap's pixels, or null with no bitmap.
    CSurface* GetSurface() const;

    operator HBITMAP() const;
    // The wrapper of a bitmap handle (see CGdiObject::FromHandle); null when the handle is not a
    // live bitmap or its permanent wrapper is not a CBitmap.
    static CBitmap* FromHandle(HBITMAP hBitmap);
};

