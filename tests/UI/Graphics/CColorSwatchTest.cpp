/*
 * Checks how a colour swatch builds its index-to-name table from its "color" children. The fixture
 * registers the swatch class and adds one swatch to the shared tree. entry() declares a child
 * whose attributes may each be left out, and finish() runs init, initAttrs and initChilds in that
 * order before getColor is asked anything. The tests expect only children whose is-color is "true"
 * to count, a later child with the same index to replace an earlier one, and any index with no
 * entry to give an empty name.
 */
#include "UI/Graphics/CColorSwatch.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/ObjectTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class ColorSwatch : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // The class is registered before add() so that the tag builds a CColorSwatch; the
        // static_cast on the next line depends on that.
        ensureClass(CColorSwatch::Tag, &CColorSwatch::create, &CObject::registerHandlers);
        swatch = static_cast<CColorSwatch*>(add(shared, "color-swatch", CColorSwatch::Tag));
    }

    // A child as the editor document declares one; a null value leaves the
    // attribute out.
    void entry(char const* isColor, char const* index, char const* color)
    {
        CObject* child = add(swatch, "color");
        if (isColor) {
            EXPECT_EQ(child->setAttribute("is-color", isColor, true), 0);
        }
        if (index) {
            EXPECT_EQ(child->setAttribute("index", index, true), 0);
        }
        if (color) {
            EXPECT_EQ(child->setAttribute("color", color, true), 0);
        }
    }

    void finish()
    {
        // The three init stages must all run, in this order, before getColor is queried. A failing
        // ASSERT here ends only finish(), not the calling test.
        ASSERT_EQ(swatch->init(), 0);
        ASSERT_EQ(swatch->initAttrs(), 0);
        ASSERT_EQ(swatch->initChilds(), 0);
    }

    CColorSwatch* swatch = nullptr;
};

TEST_F(ColorSwatch, NumbersMapToTheDeclaredNames)
{
    for (int i = 0; i < 8; ++i)
        entry("true", std::to_string(i).c_str(), ("Custom" + std::to_string(i + 1)).c_str());
    finish();
    struct Case {
        int index;
        char const* name;
    };
    // Indices 8 and -1 fall outside the eight declared entries (0 to 7), so both give an empty
    // name.
    for (Case c : {Case{0, "Custom1"}, Case{3, "Custom4"}, Case{7, "Custom8"}, Case{8, ""}, Case{-1, ""}})
        EXPECT_EQ(swatch->getColor(c.index), c.name) << c.index;
}

TEST_F(ColorSwatch, ChildrenThatAreNoEntriesAndDefaults)
{
    entry(nullptr, "1", "NoFlag");
    entry("false", "2", "FlagFalse");
    entry("maybe", "3", "FlagNotBool");
    entry("true", "4", "Early");
    entry("true", "4", "Late");        // the later child wins
    entry("true", nullptr, "NoIndex"); // index 0
    entry("true", "5", nullptr);       // empty name
    entry("true", "x", "BadIndex");    // not an integer: index 0, after NoIndex
    finish();
    struct Case {
        int index;
        char const* name;
    };
    // Indices 1 to 3 are empty because their flag is missing, false or not a boolean. Index 5 is
    // an entry with no name, so it also gives an empty string.
    for (Case c : {Case{0, "BadIndex"}, Case{1, ""}, Case{2, ""}, Case{3, ""}, Case{4, "Late"}, Case{5, ""}})
        EXPECT_EQ(swatch->getColor(c.index), c.name) << c.index;
}

} // namespace
