/*
 * Answers lookups by ID from the one resource module that AfxSetResourceHandle installs. A lookup
 * walks the module's list and takes the first entry with the ID, and with no module set it fails
 * with null or FALSE. Templates and icon images are returned as pointers into the module, so it
 * must outlive their users. Icons go further: the best image is chosen, converted to ARGB and made
 * into a handle, which later calls reuse.
 */
#include "platform/ui/resources.h"

#include <cstdlib>
#include <map>
#include <utility>

#include "platform/gdi/gdi.h"

namespace {

const CResourceModule*& CurrentModule()
{
    static const CResourceModule* pModule = nullptr;
    return pModule;
}

// Loaded icons are shared, one handle per image, for the life of the process.
std::map<const CIconImage*, HICON>& LoadedIcons()
{
    // The key is the image's address, not its content, so images that have been loaded must stay
    // in place while the process runs.
    static std::map<const CIconImage*, HICON> icons;
    return icons;
}

}  // namespace

std::vector<DWORD> CIconImage::ToARGB() const
{
    const std::size_t count = static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy);
    std::vector<DWORD> argb(count, 0);
    // An image with too few pixels or mask bytes comes out wholly transparent, still cx x cy words
    // long.
    if (pixels.size() < count || mask.size() < count)
        return argb;
    for (std::size_t i = 0; i < count; ++i) {
        DWORD colour = pixels[i];
        // Below 24 bits the value is a palette index; one past the palette's end gives black.
        if (nBitsPerPixel != 24)
            colour = colour < palette.size() ? palette[colour] : 0;
        argb[i] = mask[i] != 0 ? 0 : (0xFF000000 | (colour & 0x00FFFFFF));
    }
    return argb;
}

void AfxSetResourceHandle(const CResourceModule* pModule)
{
    CurrentModule() = pModule;
}

const CResourceModule* AfxGetResourceHandle()
{
    return CurrentModule();
}

const CDialogTemplate* AfxFindDialogTemplate(UINT nID)
{
    const CResourceModule* pModule = CurrentModule();
    if (pModule == nullptr)
        return nullptr;
    for (const CDialogTemplate& dialog : pModule->dialogs) {
        if (dialog.nID == nID)
            return &dialog;
    }
    return nullptr;
}

BOOL AfxLoadString(UINT nID, CString& rString)
{
    rString.Empty();
    const CResourceModule* pModule = CurrentModule();
    if (pModule == nullptr)
        return FALSE;
    for (const CStringResource& entry : pModule->strings) {
        if (entry.nID == nID) {
            rString = entry.pszText;
            // An entry with empty text counts as not found.
            return !rString.IsEmpty();
        }
    }
    return FALSE;
}

const CIconImage* AfxFindIconImage(UINT nID, int cx, int cy)
{
    const CResourceModule* pModule = CurrentModule();
    if (pModule == nullptr)
        return nullptr;
    for (const CIconResource& icon : pModule->icons) {
        if (icon.nID != nID)
            continue;
        const CIconImage* pBest = nullptr;
        for (const CIconImage& image : icon.images) {
            if (pBest == nullptr) {
                pBest = &image;
                continue;
            }
            const int distance = std::abs(image.cx - cx) + std::abs(image.cy - cy);
            const int bestDistance = std::abs(pBest->cx - cx) + std::abs(pBest->cy - cy);
            // With 32 x 32 asked for, 16 x 16 and 48 x 48 are both 32 away, so the deeper one
            // wins; at equal depth the earlier stays.
            if (distance < bestDistance || (distance == bestDistance && image.nBitsPerPixel > pBest->nBitsPerPixel))
                pBest = &image;
        }
        return pBest;
    }
    return nullptr;
}

HICON AfxLoadIcon(UINT nID, int cx, int cy)
{
    const CIconImage* pImage = AfxFindIconImage(nID, cx, cy);
    if (pImage == nullptr)
        return nullptr;
    // The reference is the map's own slot, so a handle made below is stored by the assignment, and
    // a null result is tried again next time.
    HICON& hIcon = LoadedIcons()[pImage];
    if (hIcon == nullptr) {
        const std::vector<DWORD> argb = pImage->ToARGB();
        hIcon = AfxCreateIconFromARGB(pImage->cx, pImage->cy, argb.data());
    }
    return hIcon;
}
