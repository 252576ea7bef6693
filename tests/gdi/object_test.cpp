// Bitmaps, icons and their wrappers: creation, ownership, the handle map and selection.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/gdi/dc.h"
#include "tests/support/case_name.h"

namespace {

// Exercises bitmaps, icons and device contexts first through raw handles, then through the
// wrappers CBitmap and CDC, judging them by return values, m_hObject and GetObjectType. A raw
// handle belongs to the test until Attach or the wrapper's CreateBitmap puts it in a wrapper,
// whose destructor then deletes it. Several tests keep a handle's plain value past its deletion,
// because asking about that value afterwards is how they show that the object is gone.
struct CreateCase {
    const char* name;
    int width;
    int height;
    UINT planes;
    UINT bitsPerPixel;
};

class CreateBitmapFailure : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateBitmapFailure, GivesNull)
{
    const CreateCase& c = GetParam();
    // Four words cover 2 x 2 pixels at 32 bits, so a null result comes from the case's size or
    // format and not from a missing buffer.
    const DWORD bits[4] = {};
    EXPECT_EQ(CreateBitmap(c.width, c.height, c.planes, c.bitsPerPixel, bits), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, CreateBitmapFailure,
                         ::testing::Values(CreateCase{"zeroWidth", 0, 2, 1, 32}, CreateCase{"zeroHeight", 2, 0, 1, 32},
                                           CreateCase{"negativeWidth", -2, 2, 1, 32},
                                           CreateCase{"negativeHeight", 2, -32768, 1, 32},
                                           CreateCase{"twoPlanes", 2, 2, 2, 32},
                                           CreateCase{"twentyFourBits", 2, 2, 1, 24}),
                         testflic::CaseName());

TEST(CreateBitmap, HoldsItsOwnCopyOfTheWords)
{
    DWORD bits[6] = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0xFF102030};
    HBITMAP h = CreateBitmap(3, 2, 1, 32, bits);
    ASSERT_NE(h, nullptr);
    const CSurface* pSurface = AfxGetBitmapSurface(h);
    ASSERT_NE(pSurface, nullptr);
    EXPECT_EQ(pSurface->GetSize(), CSize(3, 2));
    // Changing the caller's array after creation exposes a surface that merely points to it: pixel
    // (0, 0) would then read 0 and not 0x010203.
    bits[0] = 0;
    EXPECT_EQ(pSurface->GetPixel(0, 0), 0x010203u);
    // Row 1, column 2 of a picture three wide is word 1 x 3 + 2 = 5, the last one; its top byte
    // 0xFF has to survive as well.
    EXPECT_EQ(pSurface->GetRow(1)[2], 0xFF102030u);
    EXPECT_TRUE(DeleteObject(h));
}

TEST(CreateBitmap, WithoutWordsIsBlack)
{
    HBITMAP h = CreateBitmap(2, 2, 1, 32, nullptr);
    ASSERT_NE(h, nullptr);
    const CSurface* pSurface = AfxGetBitmapSurface(h);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pSurface->GetBits()[i], 0u);
    DeleteObject(h);
}

TEST(CreateBitmapFromPixels, TakesTheBufferOverWithoutCopying)
{
    CPixelBuffer pixels = AfxAllocPixels(6);
    pixels[5] = 0x123456;
    // The address is noted before the move, since pixels gives its buffer up there.
    const DWORD* pRaw = pixels.get();
    HBITMAP h = AfxCreateBitmapFromPixels(3, 2, std::move(pixels));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(AfxGetBitmapSurface(h)->GetBits(), pRaw);
    EXPECT_EQ(AfxGetBitmapSurface(h)->GetPixel(2, 1), 0x123456u);
    DeleteObject(h);

    EXPECT_EQ(AfxCreateBitmapFromPixels(0, 2, AfxAllocPixels(6)), nullptr);
    EXPECT_EQ(AfxCreateBitmapFromPixels(3, 2, CPixelBuffer()), nullptr);
}

TEST(AllocPixels, RefusesNonsenseCounts)
{
    EXPECT_THROW(AfxAllocPixels(-1), CMemoryException);
    // 2^62 pixels of four bytes are 2^64 bytes, which wraps to 0 in a 64-bit size, so checking
    // only the product would let this count through.
    EXPECT_THROW(AfxAllocPixels(LONGLONG{1} << 62), CMemoryException);
    EXPECT_THROW(CSurface(-1, 4), CMemoryException);
    // A zero side is a valid empty surface here, while CreateBitmap gives null for it.
    EXPECT_TRUE(CSurface(0, 4).IsEmpty());
}

TEST(DeleteObject, FreesOnceAndRefusesWhatIsNotLive)
{
    HBITMAP h = CreateBitmap(1, 1, 1, 32, nullptr);
    EXPECT_EQ(GetObjectType(h), OBJ_BITMAP);
    EXPECT_TRUE(DeleteObject(h));
    // No bitmap is created between the deletion and these checks; a new one might receive the same
    // handle value and make h look live again.
    EXPECT_EQ(GetObjectType(h), 0);
    EXPECT_EQ(AfxGetBitmapSurface(h), nullptr);
    EXPECT_FALSE(DeleteObject(h));
    EXPECT_FALSE(DeleteObject(nullptr));
}

TEST(CGdiObject, AttachRefusesNullDeadAndOwnedHandles)
{
    CBitmap a;
    EXPECT_FALSE(a.Attach(nullptr));
    EXPECT_EQ(a.m_hObject, nullptr);

    HBITMAP dead = CreateBitmap(1, 1, 1, 32, nullptr);
    DeleteObject(dead);
    EXPECT_FALSE(a.Attach(dead));

    HBITMAP h1 = CreateBitmap(1, 1, 1, 32, nullptr);
    HBITMAP h2 = CreateBitmap(1, 1, 1, 32, nullptr);
    ASSERT_TRUE(a.Attach(h1));
    EXPECT_EQ(a.GetSafeHandle(), h1);
    EXPECT_FALSE(a.Attach(h2)) << "an object holds one handle";
    EXPECT_EQ(a.m_hObject, h1);

    CBitmap b;
    EXPECT_FALSE(b.Attach(h1)) << "two owners would delete it twice";
    // The refused Attach above left h2 without an owner, so b can take it, and each handle is
    // freed by one destructor.
    EXPECT_TRUE(b.Attach(h2));
}

TEST(CGdiObject, DeleteObjectDetachesAndFrees)
{
    CBitmap bitmap;
    EXPECT_FALSE(bitmap.DeleteObject());
    HBITMAP h = CreateBitmap(1, 1, 1, 32, nullptr);
    ASSERT_TRUE(bitmap.Attach(h));
    EXPECT_TRUE(bitmap.DeleteObject());
    EXPECT_EQ(bitmap.m_hObject, nullptr);
    EXPECT_EQ(GetObjectType(h), 0);
    // A dead handle gets no temporary wrapper, unlike a live one that nobody owns.
    EXPECT_EQ(CGdiObject::FromHandle(h), nullptr);
}

TEST(CGdiObject, DetachGivesUpWithoutDeleting)
{
    HBITMAP h = CreateBitmap(1, 1, 1, 32, nullptr);
    {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.Attach(h));
        EXPECT_EQ(bitmap.Detach(), h);
        EXPECT_EQ(bitmap.m_hObject, nullptr);
    }
    EXPECT_EQ(GetObjectType(h), OBJ_BITMAP) << "the destructor deleted a detached handle";
    CBitmap other;
    // Attaching also hands h to an owner again, so it is freed when other goes out of scope.
    EXPECT_TRUE(other.Attach(h)) << "Detach left the handle in the permanent map";
}

TEST(CGdiObject, DestructorDeletesItsHandle)
{
    HBITMAP h = CreateBitmap(1, 1, 1, 32, nullptr);
    {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.Attach(h));
    }
    EXPECT_EQ(GetObjectType(h), 0);
}

TEST(CGdiObject, FromHandleGivesThePermanentWrapperOrATemporaryOne)
{
    CBitmap owner;
    ASSERT_TRUE(owner.CreateBitmap(2, 1, 1, 32, nullptr));
    EXPECT_EQ(CGdiObject::FromHandle(owner.m_hObject), &owner);
    EXPECT_EQ(CBitmap::FromHandle(owner), &owner);

    HBITMAP loose = CreateBitmap(1, 1, 1, 32, nullptr);
    CBitmap* pTemp = CBitmap::FromHandle(loose);
    ASSERT_NE(pTemp, nullptr);
    EXPECT_EQ(pTemp->m_hObject, loose);
    // Asking twice for an unowned handle gives the same temporary wrapper, not a second one.
    EXPECT_EQ(CBitmap::FromHandle(loose), pTemp);

    CBitmap adopter;
    ASSERT_TRUE(adopter.Attach(loose));
    // The owner now takes precedence over the temporary wrapper; pTemp is not used from here on.
    EXPECT_EQ(CBitmap::FromHandle(loose), &adopter);
    EXPECT_EQ(CGdiObject::FromHandle(nullptr), nullptr);
}

TEST(CGdiObject, DeletingTheHandleDirectlyLeavesTheWrapperEmpty)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(1, 1, 1, 32, nullptr));
    // The value is copied first because m_hObject is expected to be null once the handle is
    // deleted.
    HGDIOBJ h = bitmap.m_hObject;
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(bitmap.m_hObject, nullptr) << "the wrapper would later delete whatever reuses the handle";
}

TEST(CBitmap, RuntimeClassAndSize)
{
    CBitmap bitmap;
    EXPECT_EQ(bitmap.GetRuntimeClass(), RUNTIME_CLASS(CBitmap));
    EXPECT_STREQ(RUNTIME_CLASS(CBitmap)->m_lpszClassName, "CBitmap");
    EXPECT_TRUE(bitmap.IsKindOf(RUNTIME_CLASS(CGdiObject)));
    EXPECT_TRUE(bitmap.IsKindOf(RUNTIME_CLASS(CObject)));

    EXPECT_EQ(bitmap.GetBitmapSize(), CSize());
    ASSERT_TRUE(bitmap.CreateBitmap(5, 3, 1, 32, nullptr));
    EXPECT_FALSE(bitmap.CreateBitmap(1, 1, 1, 32, nullptr)) << "a second bitmap replaced the first silently";
    EXPECT_EQ(bitmap.GetBitmapSize(), CSize(5, 3));
}

TEST(SelectObject, ReturnsTheBitmapItReplaces)
{
    // Declared before dc, so they are destroyed after it and are no longer selected when their
    // bitmaps go.
    CBitmap a, b;
    ASSERT_TRUE(a.CreateBitmap(1, 1, 1, 32, nullptr));
    ASSERT_TRUE(b.CreateBitmap(1, 1, 1, 32, nullptr));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    EXPECT_EQ(dc.GetCurrentBitmap(), nullptr);
    EXPECT_EQ(dc.SelectObject(&a), nullptr) << "a new memory context holds no bitmap";
    EXPECT_EQ(dc.GetSurface(), a.GetSurface());
    EXPECT_EQ(dc.SelectObject(&b), &a);
    // The cast chooses between the overloads for a wrapper and for a handle; a bare nullptr would
    // fit both.
    EXPECT_EQ(dc.SelectObject(static_cast<CBitmap*>(nullptr)), &b);
    EXPECT_EQ(dc.GetSurface(), nullptr);
    EXPECT_EQ(dc.SelectObject(a.m_hObject), nullptr);
    EXPECT_EQ(dc.SelectObject(b.m_hObject), a.m_hObject);

    CBitmap empty;
    EXPECT_EQ(dc.SelectObject(&empty), &b) << "a wrapper with no bitmap deselects";
}

TEST(SelectObject, RefusesSurfaceContextsAndDeadHandles)
{
    CBitmap a;
    ASSERT_TRUE(a.CreateBitmap(1, 1, 1, 32, nullptr));
    CSurface surface(2, 2);
    CDC window;
    // The window context draws on the caller's surface, which is declared first and so outlives
    // it.
    ASSERT_TRUE(window.AttachSurface(&surface));
    EXPECT_EQ(window.SelectObject(&a), nullptr);
    EXPECT_EQ(window.GetSurface(), &surface);

    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&window));
    HBITMAP dead = CreateBitmap(1, 1, 1, 32, nullptr);
    DeleteObject(dead);
    mem.SelectObject(&a);
    // Null alone could also mean that nothing was selected before, so the next check asks which
    // bitmap the context still holds.
    EXPECT_EQ(mem.SelectObject(static_cast<HGDIOBJ>(dead)), nullptr);
    EXPECT_EQ(mem.GetCurrentBitmap(), &a) << "a failed selection changed the context";
    EXPECT_EQ(SelectObject(nullptr, a.m_hObject), nullptr);
}

TEST(SelectObject, ADeletedBitmapStaysReadableWhereItIsSelected)
{
    HBITMAP h = CreateBitmap(2, 1, 1, 32, nullptr);
    AfxGetBitmapSurface(h)->SetPixel(1, 0, 0x00ABCDEF);
    HDC mem = CreateCompatibleDC(nullptr);
    SelectObject(mem, h);
    // Deletion succeeds while the bitmap is selected: the handle dies at once, but the pixels last
    // as long as the context holds them.
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(GetObjectType(h), 0);
    // A COLORREF has red in its low byte, so pixel 0x00ABCDEF is read back as 0x00EFCDAB.
    EXPECT_EQ(GetPixel(mem, 1, 0), ColorrefFromPixel(0x00ABCDEF));
    EXPECT_EQ(SelectObject(mem, nullptr), nullptr) << "a deleted bitmap has no handle to give back";
    EXPECT_EQ(AfxGetDCSurface(mem), nullptr);
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_FALSE(DeleteDC(mem));
}

TEST(CDC, DestructorDeletesItsContextAndDeselects)
{
    HBITMAP h = CreateBitmap(1, 1, 1, 32, nullptr);
    HDC hdc = nullptr;
    {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        dc.SelectObject(static_cast<HGDIOBJ>(h));
        hdc = dc.m_hDC;
        // From here only the context keeps the bitmap's pixels, and its destructor has to let go
        // of a bitmap that has no handle.
        DeleteObject(h);
    }
    EXPECT_EQ(AfxGetDCSurface(hdc), nullptr);
    EXPECT_FALSE(DeleteDC(hdc));
}

TEST(CDC, AttachRefusesNullAndASecondHandle)
{
    CDC dc;
    EXPECT_FALSE(dc.Attach(nullptr));
    HDC h1 = CreateCompatibleDC(nullptr);
    HDC h2 = CreateCompatibleDC(nullptr);
    EXPECT_TRUE(dc.Attach(h1));
    EXPECT_FALSE(dc.Attach(h2));
    // Without Detach, the destructor of dc would try to delete h1 again after the DeleteDC below.
    EXPECT_EQ(dc.Detach(), h1);
    EXPECT_TRUE(DeleteDC(h1));
    EXPECT_TRUE(DeleteDC(h2));
}

TEST(Icon, KeepsItsColoursAndItsMask)
{
    const DWORD argb[4] = {0xFF112233, 0x00445566, 0x80778899, 0x7FAABBCC};
    HICON h = AfxCreateIconFromARGB(2, 2, argb);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(AfxGetIconSize(h), CSize(2, 2));
    // Alpha is reduced to a one-bit mask split at 0x80: 0x80778899 becomes 0xFF778899 and
    // 0x7FAABBCC becomes 0x00AABBCC. Masked-out pixels keep their colour.
    EXPECT_EQ(AfxGetIconARGB(h), (std::vector<DWORD>{0xFF112233, 0x00445566, 0xFF778899, 0x00AABBCC}));
    EXPECT_TRUE(DestroyIcon(h));
    EXPECT_FALSE(DestroyIcon(h));
    EXPECT_EQ(AfxGetIconSize(h), CSize());
    EXPECT_EQ(AfxCreateIconFromARGB(0, 2, argb), nullptr);
    EXPECT_EQ(AfxCreateIconFromARGB(2, 2, nullptr), nullptr);
}

}  // namespace
