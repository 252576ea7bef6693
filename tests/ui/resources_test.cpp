// The program's resources as the layer loads them: the icon's nine images, the string table.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/gdi/gdi.h"
#include "res/kovalin_resources.h"
#include "res/resource.h"

namespace {

// Builds the images directly, without the resource handle, and checks each one against the picture
// drawn at its size; the sizes and depths met are gathered on the way and compared as a whole at
// the end.
TEST(MainIcon, HasNineImagesOfOnePictureAtEachSizeAndDepth)
{
    const std::vector<CIconImage> images = MakeMainIconImages();
    std::set<std::pair<int, int>> formats;
    for (const CIconImage& image : images) {
        SCOPED_TRACE(std::to_string(image.cx) + " px, " + std::to_string(image.nBitsPerPixel) + " bits");
        formats.insert({image.cx, image.nBitsPerPixel});
        EXPECT_EQ(image.cx, image.cy);
        const std::size_t count = static_cast<std::size_t>(image.cx) * image.cy;
        // A wrong count ends the test here, before the loops below rely on it; a 16 px image needs
        // 256 pixels and 256 mask entries.
        ASSERT_EQ(image.pixels.size(), count);
        ASSERT_EQ(image.mask.size(), count);
        if (image.nBitsPerPixel == 24) {
            EXPECT_TRUE(image.palette.empty());
        } else {
            // Pixels of these depths are palette indices: 4 bits need 16 entries, 8 bits need 256,
            // and no index may reach past them.
            ASSERT_EQ(image.palette.size(), std::size_t{1} << image.nBitsPerPixel);
            for (DWORD index : image.pixels)
                ASSERT_LT(index, image.palette.size());
        }
        // Every depth has the same shape as the picture drawn at that size, and the picture
        // has both opaque and transparent pixels.
        const std::vector<DWORD> picture = DrawMainIcon(image.cx);
        const std::vector<DWORD> argb = image.ToARGB();
        std::size_t nOpaque = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Only zero against non-zero alpha is compared, since a palette image may hold other
            // colours than the picture; the 24-bit image must match it exactly.
            ASSERT_EQ(argb[i] >> 24 != 0, picture[i] >> 24 != 0) << "pixel " << i;
            nOpaque += argb[i] >> 24 != 0 ? 1 : 0;
            if (image.nBitsPerPixel == 24) {
                ASSERT_EQ(argb[i], picture[i]);
            }
        }
        // At 16 px, between 129 and 255 of the 256 pixels must be opaque.
        EXPECT_GT(nOpaque, count / 2);
        EXPECT_LT(nOpaque, count);
    }
    const std::set<std::pair<int, int>> expected = {{48, 4}, {48, 8}, {48, 24}, {32, 4}, {32, 8},
                                                    {32, 24}, {16, 4}, {16, 8}, {16, 24}};
    // The set drops duplicates, so only this count would show a tenth image that repeats a format.
    EXPECT_EQ(images.size(), 9U);
    EXPECT_EQ(formats, expected);
}

TEST(MainIcon, LoadsAtTheSystemIconSizeFromTheDeepestImage)
{
    AfxSetResourceHandle(&KovalinResources());
    const CIconImage* pImage = AfxFindIconImage(IDR_MAINFRAME, 32, 32);
    ASSERT_NE(pImage, nullptr);
    // Three images are 32 px wide, so the depth decides between them.
    EXPECT_EQ(pImage->cx, 32);
    EXPECT_EQ(pImage->nBitsPerPixel, 24);
    HICON hIcon = AfxLoadIcon(IDR_MAINFRAME, 32, 32);
    ASSERT_NE(hIcon, nullptr);
    EXPECT_EQ(AfxLoadIcon(IDR_MAINFRAME, 32, 32), hIcon);  // shared
    EXPECT_EQ(AfxGetIconARGB(hIcon), pImage->ToARGB());
    // An ID with no icon gives null, not the main icon.
    EXPECT_EQ(AfxLoadIcon(IDR_MAINFRAME + 1, 32, 32), nullptr);
}

TEST(StringTable, HoldsTheAboutItem)
{
    AfxSetResourceHandle(&KovalinResources());
    CString s;
    EXPECT_TRUE(AfxLoadString(IDS_ABOUTBOX, s));
    EXPECT_EQ(s, "&About Kovalin...");
    const CVersionResource* pVersion = KovalinResources().pVersion;
    ASSERT_NE(pVersion, nullptr);
    // The arrays are copied into vectors to compare four numbers by value; the parentheses keep
    // the macro's commas from splitting EXPECT_EQ's arguments.
    EXPECT_EQ(std::vector<WORD>(pVersion->fileVersion, pVersion->fileVersion + 4), (std::vector<WORD>{KOVALIN_VERSION_PARTS}));
    EXPECT_EQ(std::vector<WORD>(pVersion->productVersion, pVersion->productVersion + 4),
              (std::vector<WORD>{KOVALIN_VERSION_PARTS}));
}

}  // namespace
