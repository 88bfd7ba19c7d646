/*
 * Tests a brush-set object in the shared tree that loads a brush set when its "file" attribute is
 * set, either from the embedded resource path Embedded or from a file on disk. The fixture embeds
 * shippedLikeBrushes() under that path and pins uiScale to 1.0, restoring the old value
 * afterwards. The tests check that bad, missing or empty files keep the current set, and that
 * every set ever loaded stays held. They also check that under a CDeferredLoad scope the read
 * waits until the set is first used.
 */
#include "UI/Resources/CBrushSetObject.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/App/CDeferredLoad.h"
#include "Core/App/CLocalSettings.h"
#include "Core/FileTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Other/Graphics/BrushTestSupport.h"
#include "UI/Resources/ResourceTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The resource path the fixture embeds the test brushes under, which the tests also give as
// "file".
constexpr char const* Embedded = "../../../Gfx/Brushes/brushes.bs";

class BrushSetObject : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CBrushSetObject::Tag, &CBrushSetObject::create, &CBrushSetObject::registerHandlers);
        embedResource(Embedded, shippedLikeBrushes());
        // The old scale is saved so TearDown can restore it, and every test reads brushes at 1.0.
        keptScale = LocalSettings.uiScale;
        LocalSettings.uiScale = 1.0;
        brushes = static_cast<CBrushSetObject*>(build(add(shared, "bs"), "brushes", CBrushSetObject::Tag));
    }
    void TearDown() override
    {
        LocalSettings.uiScale = keptScale;
        TreeFixture::TearDown();
    }

    CBrushSetObject* brushes = nullptr;
    double keptScale = 0.0;
};

TEST_F(BrushSetObject, LoadsTheEmbeddedSetInPlace)
{
    // No set exists before "file" is set.
    EXPECT_EQ(brushes->getBrushSet(), nullptr);
    ASSERT_EQ(brushes->setAttribute("file", Embedded, true), 0);
    CBrushSet const* set = brushes->getBrushSet();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getBrushCount(), 5);
    EXPECT_TRUE(set->getBrush(2)->referencesStamps());
    EXPECT_EQ(set->getBrush(2)->getStampSize(), 5);
    EXPECT_EQ(set->getBrush(2)->getCentre(), 1.75);
}

// Views keep brushes of the set: a later "file" never frees one, and a
// failed or empty one keeps the set in use.
TEST_F(BrushSetObject, LaterFilesKeepEverySetAlive)
{
    ASSERT_EQ(brushes->setAttribute("file", Embedded, true), 0);
    CBrushSet* first = brushes->getBrushSet();
    CBrush const* kept = first->getBrush(4);

    TempDir dir;
    writeFile(dir.path("v2.bs"), LEBytes().u32(2).u32(0).s);
    // Two hand-built little-endian files that the loader must reject, alongside a path that does
    // not exist.
    writeFile(dir.path("bad.bs"), LEBytes().u32(1).u32(1).f64(1.0).u32(9).u32(0).s);
    for (std::string const& file : {dir.path("missing.bs"), dir.path("v2.bs"), dir.path("bad.bs")}) {
        auto lines = errorLines(brushes->setAttribute("file", CString(file.c_str()), true));
        ASSERT_FALSE(lines.empty()) << file;
        // The error's last line names the object by its full name, bs.brushes.
        EXPECT_NE(lines.back().find("bs.brushes"), std::string::npos) << lines.back();
        EXPECT_EQ(brushes->getBrushSet(), first);
    }
    // An empty file name succeeds and leaves the current set in place.
    ASSERT_EQ(brushes->setAttribute("file", "", true), 0);
    EXPECT_EQ(brushes->getBrushSet(), first);

    writeFile(dir.path("copy.bs"), shippedLikeBrushes());
    ASSERT_EQ(brushes->setAttribute("file", CString(dir.path("copy.bs").c_str()), true), 0);
    EXPECT_NE(brushes->getBrushSet(), first);
    EXPECT_FALSE(brushes->getBrushSet()->getBrush(4)->referencesStamps());
    // The count of 2 is the first set and the copy; the three failures and the empty name added
    // none.
    EXPECT_EQ(brushes->getHeldSetCount(), 2);
    // A brush taken from the first set still reads stamp size 7 after the set was replaced.
    EXPECT_EQ(kept->getStampSize(), 7);
    EXPECT_EQ(first->getBrushCount(), 5);
}

// At the start-up the set is read at its first use, from the file as it is
// then.
TEST_F(BrushSetObject, StartUpFilesAreReadAtFirstUse)
{
    TempDir dir;
    std::string const later = dir.path("later.bs");
    {
        CDeferredLoad::CScope startUp;
        // Inside the start-up scope, naming a file that does not exist yet still returns 0.
        ASSERT_EQ(brushes->setAttribute("file", CString(later.c_str()), true), 0); // not written yet
    }
    // The file is written only after the scope closes; the getBrushSet below is the first use and
    // reads it then.
    writeFile(later, shippedLikeBrushes());
    ASSERT_NE(brushes->getBrushSet(), nullptr);
    EXPECT_EQ(brushes->getBrushSet()->getBrushCount(), 5);
    EXPECT_FALSE(brushes->getBrushSet()->getBrush(4)->referencesStamps()); // read from the file
    // Only the set read at first use is held.
    EXPECT_EQ(brushes->getHeldSetCount(), 1);
}

} // namespace
