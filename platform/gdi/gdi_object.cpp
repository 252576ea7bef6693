#include "platform/gdi/gdi_object.h"

#include <memory>
#include <unordered_map>

#include "platform/gdi/handle_map.h"

namespace {

// A temporary wrapper never owns its handle: it lets go of it before it is destroyed.
struct TempDeleter {
    void operator()(CBitmap* p) const noexcept
    {
        // The base destructor calls DeleteObject, which would delete the live bitmap; with a null
        // handle it returns at once.
        p->m_hObject = nullptr;
        delete p;
    }
};

struct HandleMaps {
    std::unordered_map<const HGDIOBJ__*, CGdiObject*> m_permanent;
    std::unordered_map<const HGDIOBJ__*, std::unique_ptr<CBitmap, TempDeleter>> m_temporary;
};

// Lives until the process ends, so wrappers destroyed late still find it.
HandleMaps& Maps()
{
    static HandleMaps& maps = *new HandleMaps;
    return maps;
}

}  // namespace

void AfxForgetGdiHandle(HGDIOBJ hObject)
{
    auto& maps = Maps();
    if (const auto it = maps.m_permanent.find(hObject); it != maps.m_permanent.end()) {
        // Clearing the handle first keeps the owner's destructor from deleting it a second time.
        it->second->m_hObject = nullptr;
        maps.m_permanent.erase(it);
    }
    maps.m_temporary.erase(hObject);
}

// --- CGdiObject ----------------------------------------------------------------------------

const CRuntimeClass CGdiObject::classCGdiObject = {"CGdiObject", &CObject::classCObject};

const CRuntimeClass* CGdiObject::GetRuntimeClass() const
{
    return &classCGdiObject;
}

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (hObject == nullptr || m_hObject != nullptr || GetObjectType(hObject) == 0)
        return FALSE;
    auto& maps = Maps();
    // emplace leaves an existing entry alone, so the first owner keeps the handle.
    if (!maps.m_permanent.emplace(hObject, this).second)
        return FALSE;  // another wrapper owns it
    // Destroys the temporary wrapper, so pointers to it from an earlier FromHandle end here.
    maps.m_temporary.erase(hObject);
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ hObject = m_hObject;
    if (hObject != nullptr) {
        auto& permanent = Maps().m_permanent;
        // A temporary wrapper has no entry here, and another object's entry must stay.
        if (const auto it = permanent.find(hObject); it != permanent.end() && it->second == this)
            permanent.erase(it);
        m_hObject = nullptr;
    }
    return hObject;
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr)
        return FALSE;
    // Detach runs first, so the map entry and m_hObject are already cleared when the handle is
    // deleted.
    return ::DeleteObject(Detach());
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject)
{
    if (GetObjectType(hObject) == 0)
        return nullptr;
    auto& maps = Maps();
    if (const auto it = maps.m_permanent.find(hObject); it != maps.m_permanent.end())
        return it->second;
    auto& pTemp = maps.m_temporary[hObject];
    if (!pTemp) {
        // Set directly rather than through Attach, which would make this wrapper the owner.
        pTemp.reset(new CBitmap);
        pTemp->m_hObject = hObject;
    }
    return pTemp.get();
}

// --- CBitmap -------------------------------------------------------------------------------

const CRuntimeClass CBitmap::classCBitmap = {"CBitmap", &CGdiObject::classCGdiObject};

const CRuntimeClass* CBitmap::GetRuntimeClass() const
{
    return &classCBitmap;
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    if (m_hObject != nullptr)
        return FALSE;
    HBITMAP hBitmap = ::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits);
    if (hBitmap == nullptr)
        return FALSE;
    // Without an owner the new bitmap would leak, so it is deleted here.
    if (!Attach(hBitmap)) {
        ::DeleteObject(hBitmap);
        return FALSE;
    }
    return TRUE;
}

CSize CBitmap::GetBitmapSize() const
{
    const CSurface* pSurface = GetSurface();
    return pSurface != nullptr ? pSurface->GetSize() : CSize();
}

CSurface* CBitmap::GetSurface() const
{
    return AfxGetBitmapSurface(AfxAsBitmap(m_hObject));
}

CBitmap::operator HBITMAP() const
{
    return AfxAsBitmap(m_hObject);
}

CBitmap* CBitmap::FromHandle(HBITMAP hBitmap)
{
    // The cast passes null through and rejects a permanent wrapper that is a plain CGdiObject.
    return dynamic_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap));
}
