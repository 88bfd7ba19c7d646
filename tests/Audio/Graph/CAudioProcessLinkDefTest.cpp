/*
 * Checks how a link definition reads its attributes. 'src' and 'dst' are each split into a process
 * name and an optional port after one slash, 'state-id' gives a state, and 'bypass-state-id' gives
 * a list of ids. The fixture registers the class in SetUp, and each case then builds a definition
 * through it. Each case compares the init message with the fields left behind, including the
 * partial values kept when init fails.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Audio/DefinitionTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioProcessLinkDef;

class CAudioProcessLinkDefTest : public DefinitionFixture {
protected:
    void SetUp() override
    {
        DefinitionFixture::SetUp();
        // The tag has to be registered with its factory and handler hook before makeDef can build
        // a definition of it.
        registerClasses(
            {{CAudioProcessLinkDef::Tag, &CAudioProcessLinkDef::create, &CAudioProcessLinkDef::registerHandlers}});
    }
};

TEST_F(CAudioProcessLinkDefTest, EndpointsStatesAndErrors)
{
    struct Case {
        Attrs attrs;
        std::string error;
        // Expected srcName. It stays empty when 'src' fails, but 'a' is already stored when only
        // 'dst' fails, so 'src' is read first; '*' is accepted as a name.
        std::string src;
        // Expected srcPort. A bare name gives 0, '0x10' gives 16 and 255 is the largest accepted.
        // A rejected port keeps the number read, such as 256 or -2, or -1 when no number comes out
        // of 'a/', 'a/x' or 'a/1/2'.
        int srcPort;
        std::string dst;
        int dstPort;
        // Expected stateId: 'two' and '-1' both leave -1 without an error, while '-2' is stored
        // and reported.
        int state;
    } const cases[] = {
        {{{"src", "modInputNode"}, {"dst", "modBypass/1"}}, "", "modInputNode", 0, "modBypass", 1, -1},
        {{{"src", "*/1"}, {"dst", "*"}}, "", "*", 1, "*", 0, -1},
        {{{"src", "a/0x10"}, {"dst", "b/#a"}, {"state-id", "3"}}, "", "a", 16, "b", 10, 3},
        {{{"src", "a"}, {"dst", "b"}, {"state-id", "two"}}, "", "a", 0, "b", 0, -1},
        {{{"src", "a"}, {"dst", "b"}, {"state-id", "-1"}}, "", "a", 0, "b", 0, -1},
        {{{"dst", "b"}}, "No 'src' attribute defined.", "", 0, "", 0, -1},
        {{{"src", "a"}, {"dst", ""}}, "No 'dst' attribute defined.", "", 0, "", 0, -1},
        {{{"src", "a/"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value 'a/' specified.", "", -1, "", 0, -1},
        {{{"src", "a/x"}, {"dst", "b"}},
         "Invalid port in the 'src' attribute value 'a/x' specified.",
         "",
         -1,
         "",
         0,
         -1},
        {{{"src", "a/1/2"}, {"dst", "b"}},
         "Invalid port in the 'src' attribute value 'a/1/2' specified.",
         "",
         -1,
         "",
         0,
         -1},
        {{{"src", "a/-2"}, {"dst", "b"}},
         "Invalid port in the 'src' attribute value 'a/-2' specified.",
         "",
         -2,
         "",
         0,
         -1},
        {{{"src", "a/255"}, {"dst", "b"}}, "", "a", 255, "b", 0, -1},
        {{{"src", "a/256"}, {"dst", "b"}},
         "Invalid port in the 'src' attribute value 'a/256' specified.",
         "",
         256,
         "",
         0,
         -1},
        {{{"src", "a"}, {"dst", "b/2147483647"}},
         "Invalid port in the 'dst' attribute value 'b/2147483647' specified.",
         "a",
         0,
         "",
         2147483647,
         -1},
        {{{"src", "/1"}, {"dst", "b"}},
         "Invalid process in the 'src' attribute value '/1' specified.",
         "",
         1,
         "",
         0,
         -1},
        {{{"src", "a"}, {"dst", "b/q"}},
         "Invalid port in the 'dst' attribute value 'b/q' specified.",
         "a",
         0,
         "",
         -1,
         -1},
        {{{"src", "a"}, {"dst", "/"}}, "Invalid port in the 'dst' attribute value '/' specified.", "a", 0, "", -1, -1},
        {{{"src", "a"}, {"dst", "/2"}},
         "Invalid process in the 'dst' attribute value '/2' specified.",
         "a",
         0,
         "",
         2,
         -1},
        {{{"src", "a"}, {"dst", "b"}, {"state-id", "-2"}},
         "Invalid state identifier '-2' specified.",
         "a",
         0,
         "b",
         0,
         -2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error + " " + c.src + " " + c.dst);
        // def is set even when init fails, so the fields are checked in every case.
        CAudioProcessLinkDef* def = nullptr;
        auto lines = takeLines(makeDef(def, CAudioProcessLinkDef::Tag, c.attrs));
        ASSERT_NE(def, nullptr);
        expectInitLines(lines, c.error, "Sources/Audio/Graph/CAudioProcessLinkDef.cpp");
        // When an error comes with a second line, that line has to name the definitions file
        // 'defs.def'.
        if (!c.error.empty() && lines.size() == 2) {
            EXPECT_NE(lines[1].find("defs.def"), std::string::npos) << lines[1];
        }
        EXPECT_EQ(narrow(def->srcName), c.src);
        EXPECT_EQ(def->srcPort, c.srcPort);
        EXPECT_EQ(narrow(def->dstName), c.dst);
        EXPECT_EQ(def->dstPort, c.dstPort);
        EXPECT_EQ(def->stateId, c.state);
    }
}

TEST_F(CAudioProcessLinkDefTest, BypassIdsKeepOnlyIdentifiersOfZeroOrMore)
{
    // The whitespace-separated words of 'bypass-state-id' become ids. '11 word -3 35' keeps 11 and
    // 35, '0x10' is read as 16, '1.5' is dropped, and an empty text gives no ids without an error.
    struct Case {
        std::string text;
        std::vector<int> ids;
    } const cases[] = {
        {"11 word -3 35", {11, 35}},
        {"", {}},
        {"  0   7 ", {0, 7}},
        {"0x10 1.5 4", {16, 4}},
    };
    for (auto const& c : cases) {
        CAudioProcessLinkDef* def = nullptr;
        EXPECT_EQ(messageOf(makeDef(def, CAudioProcessLinkDef::Tag,
                                    {{"src", "*"}, {"dst", "x"}, {"bypass-state-id", c.text}})),
                  "");
        ASSERT_NE(def, nullptr);
        std::vector<int> got;
        for (int i = 0; i < def->bypassStateIds.getItemCount(); ++i)
            got.push_back(def->bypassStateIds[i]);
        EXPECT_EQ(got, c.ids) << c.text;
    }
}

} // namespace
} // namespace ziqtest
