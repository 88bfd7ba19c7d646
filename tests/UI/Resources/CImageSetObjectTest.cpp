/*
 * Tests image set objects that load a stored set from their "file" attribute, and the static
 * findImage lookup by object path, range name and fallback flag. The fixture embeds two sets under
 * product-like relative paths and one under a test name, and loads them as "is.button",
 * "is.groupcaption" and "is.withzero". It also adds a palette and an unloaded set to probe lookups
 * that must fail. A later file keeps earlier sets held, so images already handed out stay valid;
 * under a start-up scope a set is read at its first use.
 */
#include "UI/Resources/CImageSetObject.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/App/CDeferredLoad.h"
#include "Core/FileTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/Resources/ResourceTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Numbered like the product's button set: default range 1-8, "Pushed"
// 11-18, "DynListArrow" 70, no image 0.
std::string buttonLikeSet()
{
    CImageSet set;
    set.setRange("", 1, 8);
    set.setRange("Pushed", 11, 18);
    set.setRange("DynListArrow", 70, 70);
    // Each image gets its own number as the second makeImage argument, which FindImage reads back
    // at its end as the width of image 70.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 70})
        set.putImage(n, makeImage(0, n, 1, 1, {1.0}));
    return storedSet(set);
}

// Like the group caption set: default range 1-8 and "Pushed" 1-8 whose first
// image is missing; with `withZero` an image 0 as well.
std::string captionLikeSet(bool withZero)
{
    CImageSet set;
    set.setRange("", 1, 8);
    set.setRange("Pushed", 1, 8);
    for (int n : {4, 7, 8})
        set.putImage(n, makeImage(0, n, 1, 1, {1.0}));
    // Image 0 is what findImage returns for a missing range, or, with fallback, for a range whose
    // first image is absent.
    if (withZero)
        set.putImage(0, makeImage(0, 50, 1, 1, {1.0}));
    return storedSet(set);
}

class ImageSetObject : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CImageSetObject::Tag, &CImageSetObject::create, &CImageSetObject::registerHandlers);
        ensureClass(CPaletteObject::Tag, &CPaletteObject::create, &CPaletteObject::registerHandlers);
        embedResource("../../../Gfx/Imagesets/button.is", buttonLikeSet());
        embedResource("../../../Gfx/Imagesets/groupcaption.is", captionLikeSet(false));
        embedResource("test:caption-with-zero.is", captionLikeSet(true));
        is = add(shared, "is");
        load("button", "../../../Gfx/Imagesets/button.is");
        load("groupcaption", "../../../Gfx/Imagesets/groupcaption.is");
        load("withzero", "test:caption-with-zero.is");
        build(add(shared, "pal"), "Default", CPaletteObject::Tag);
        build(is, "empty", CImageSetObject::Tag);
        // Cleared so the output of these loads does not count against the log lines each case
        // expects.
        console.lines.clear();
    }

    CImageSetObject* load(char const* name, char const* file)
    {
        auto* object = static_cast<CImageSetObject*>(build(is, name, CImageSetObject::Tag));
        EXPECT_EQ(object->setAttribute("file", file, true), 0);
        return object;
    }

    // Casts without a check, so the path must name an image set object whose set is loaded.
    CImage* image(char const* path, int number)
    {
        return static_cast<CImageSetObject*>(shared->findObjectInternal(path))->getImageSet()->getImage(number);
    }

    CObject* is = nullptr;
};

TEST_F(ImageSetObject, FindImage)
{
    struct Case {
        char const* set;
        char const* range;
        bool fallback;
        char const* expectedSet; // null: no image
        int expectedNumber;
        char const* logLine;
    };
    // A missing range logs its name and yields image 0 whatever the fallback flag. An existing
    // range yields its first image. When that image is absent, as image 1 is in both caption sets,
    // fallback takes image 0 instead, and without fallback nothing is found. Paths that are not
    // image sets, that do not exist, or that have no set give null and log nothing.
    Case const cases[] = {
        {"is.button", "DynListArrow", false, "is.button", 70, nullptr},
        {"is.button", "Pushed", true, "is.button", 11, nullptr},
        {"is.button", "", false, "is.button", 1, nullptr},
        {"is.button", "Missing", true, nullptr, 0, "Range not found <Missing>"}, // slot 0 is empty
        {"is.withzero", "Missing", false, "is.withzero", 0, "Range not found <Missing>"},
        {"is.groupcaption", "Pushed", true, nullptr, 0, nullptr},
        {"is.groupcaption", "Pushed", false, nullptr, 0, nullptr},
        {"is.withzero", "Pushed", true, "is.withzero", 0, nullptr},
        {"is.withzero", "Pushed", false, nullptr, 0, nullptr},
        {"pal.Default", "", true, nullptr, 0, nullptr},
        {"is.nothing", "", true, nullptr, 0, nullptr},
        {"is.empty", "", true, nullptr, 0, nullptr}, // never loaded
    };
    for (auto const& c : cases) {
        // Cleared for each case so its log is compared on its own.
        console.lines.clear();
        CImage* found = CImageSetObject::findImage(c.set, c.range, c.fallback);
        CImage* expected = c.expectedSet ? image(c.expectedSet, c.expectedNumber) : nullptr;
        if (c.expectedSet) {
            ASSERT_NE(expected, nullptr);
        }
        EXPECT_EQ(found, expected) << c.set << " " << c.range << " " << c.fallback;
        EXPECT_EQ(console.lines, c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{})
            << c.set << " " << c.range;
    }
    // Image 70 keeps the width it was made with, and its layer references pixel data.
    EXPECT_EQ(image("is.button", 70)->getFirstLayer()->current.width, 70);
    EXPECT_TRUE(image("is.button", 70)->getFirstLayer()->current.referencesPixels());
}

// Views keep images of the set; a later "file" must not free them, and a
// failed one keeps the set in use.
TEST_F(ImageSetObject, LaterFilesKeepEverySetAlive)
{
    auto* button = static_cast<CImageSetObject*>(shared->findObjectInternal("is.button"));
    CImageSet* first = button->getImageSet();
    // Taken before the later loads, so the checks at the end show it survives them.
    CImage* arrow = CImageSetObject::findImage("is.button", "DynListArrow", false);

    TempDir dir;
    // A file whose first word is version 2, which the load refuses just as it refuses the missing
    // file.
    writeFile(dir.path("v2.is"), LEBytes().u32(2).u32(0).u32(0).s);
    for (std::string const& file : {dir.path("missing.is"), dir.path("v2.is")}) {
        auto lines = errorLines(button->setAttribute("file", CString(file.c_str()), true));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("is.button"), std::string::npos) << lines.back();
        // A failed load reports an error naming the object and keeps the current set.
        EXPECT_EQ(button->getImageSet(), first);
    }
    ASSERT_EQ(button->setAttribute("file", "", true), 0);
    EXPECT_EQ(button->getImageSet(), first);

    ASSERT_EQ(button->setAttribute("file", "../../../Gfx/Imagesets/groupcaption.is", true), 0);
    EXPECT_NE(button->getImageSet(), first);
    // Two held sets: the button set handed out earlier and the caption set now current.
    EXPECT_EQ(button->getHeldSetCount(), 2);
    EXPECT_EQ(arrow->getFirstLayer()->current.width, 70);
    // The count is one past the highest image number, 70.
    EXPECT_EQ(first->getImageCount(), 71);
}

// At the start-up a set is read at its first use, findImage's included, from
// the file as it is then.
TEST_F(ImageSetObject, StartUpFilesAreReadAtFirstUse)
{
    TempDir dir;
    std::string const later = dir.path("later.is");
    auto* late = static_cast<CImageSetObject*>(build(is, "late", CImageSetObject::Tag));
    {
        CDeferredLoad::CScope startUp;
        // Succeeds although the file does not exist yet; the read waits for the first use.
        ASSERT_EQ(late->setAttribute("file", CString(later.c_str()), true), 0); // not written yet
    }
    writeFile(later, buttonLikeSet());
    // findImage is the first use here, so it reads the file as written after the scope ended.
    CImage* arrow = CImageSetObject::findImage("is.late", "DynListArrow", false);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow, late->getImageSet()->getImage(70));
    EXPECT_EQ(late->getHeldSetCount(), 1);
    EXPECT_TRUE(console.lines.empty());
}

} // namespace
