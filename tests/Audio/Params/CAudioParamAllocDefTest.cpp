/*
 * Checks that the allocation definition reads its parameter name, its index and three flags from
 * its attributes, and that it refuses a bad name or index with a message followed by a
 * source-location line. The fixture registers the definition's tag so makeDef can build one from
 * attributes. A definition comes back even when init fails, so every case checks every field.
 */
#include "Audio/Params/CAudioParamAllocDef.h"

#include <gtest/gtest.h>

#include "Audio/DefinitionTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioParamAllocDef;

class CAudioParamAllocDefTest : public DefinitionFixture {
protected:
    void SetUp() override
    {
        DefinitionFixture::SetUp();
        registerClasses(
            {{CAudioParamAllocDef::Tag, &CAudioParamAllocDef::create, &CAudioParamAllocDef::registerHandlers}});
    }
};

TEST_F(CAudioParamAllocDefTest, ReadsTheBindingOrRefusesIt)
{
    // A missing index reads as 0, indexes 0 to 1023 pass, and -1 or 1024 are refused; a flag is
    // set by true or 1, while false or an unknown word such as maybe leaves it false.
    struct Case {
        Attrs attrs;
        std::string error; // "" when init passes
        std::string name;
        int index;
        bool allGroups, allElements, smooth;
    } const cases[] = {
        {{{"param-name", "gain"}, {"index", "2"}}, "", "gain", 2, false, false, false},
        {{{"param-name", "gain"}}, "", "gain", 0, false, false, false},
        {{{"param-name", "index"}, {"index", "0"}, {"is-smooth-update", "true"}}, "", "index", 0, false, false, true},
        {{{"param-name", "group-solo"}, {"index", "1"}, {"use-all-groups", "true"}, {"use-all-elements", "false"}},
         "",
         "group-solo",
         1,
         true,
         false,
         false},
        {{{"param-name", "width"}, {"index", "9"}, {"use-all-elements", "1"}, {"use-all-groups", "maybe"}},
         "",
         "width",
         9,
         false,
         true,
         false},
        {{{"param-name", "gain"}, {"index", "-1"}},
         "Invalid parameter's 'gain' index '-1' specified.",
         "gain",
         -1,
         false,
         false,
         false},
        {{{"param-name", "gain"}, {"index", "1023"}}, "", "gain", 1023, false, false, false},
        {{{"param-name", "gain"}, {"index", "1024"}},
         "Invalid parameter's 'gain' index '1024' specified.",
         "gain",
         1024,
         false,
         false,
         false},
        // The name is refused before the index is read.
        {{{"param-name", ""}, {"index", "5"}}, "Invalid parameter name specified.", "", 0, false, false, false},
        {{{"index", "-3"}, {"use-all-groups", "true"}},
         "Invalid parameter name specified.",
         "",
         0,
         false,
         false,
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.index) + " " + c.error);
        CAudioParamAllocDef* def = nullptr;
        long err = makeDef(def, CAudioParamAllocDef::Tag, c.attrs);
        ASSERT_NE(def, nullptr);
        auto lines = takeLines(err);
        if (c.error.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], c.error);
            // The second line must start with the source path and an opening parenthesis; rfind
            // from position 0 tests only that prefix.
            EXPECT_EQ(lines[1].rfind("Sources/Audio/Params/CAudioParamAllocDef.cpp(", 0), 0u) << lines[1];
        }
        // A refused name leaves every field at its default, so the index stays 0 even though 5 or
        // -3 was given.
        EXPECT_EQ(narrow(*def->paramName), c.name);
        EXPECT_EQ(def->index, c.index);
        EXPECT_EQ(def->useAllGroups, c.allGroups);
        EXPECT_EQ(def->useAllElements, c.allElements);
        EXPECT_EQ(def->isSmoothUpdate, c.smooth);
    }
}

TEST_F(CAudioParamAllocDefTest, NameIsTheAttributesOwnText)
{
    CAudioParamAllocDef fresh;
    EXPECT_TRUE(fresh.paramName->isEmpty());
    EXPECT_EQ(fresh.index, 0);

    CAudioParamAllocDef* def = nullptr;
    ASSERT_EQ(makeDef(def, CAudioParamAllocDef::Tag, {{"param-name", "op-count"}, {"index", "12"}}), 0);
    // The name points at the attribute's own string object, not at a copy of it.
    EXPECT_EQ(def->paramName, &def->getStringAttribute("param-name"));
    EXPECT_EQ(def->index, 12);
}

} // namespace
} // namespace ziqtest
