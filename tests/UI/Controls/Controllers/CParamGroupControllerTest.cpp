// The parameter group controller as the product's editor document makes
// it ("uistyle-controller"), over an audio side of three channel groups:
// copy and reset titles and undo steps, destination texts, groups outside
// the client's, and missing bridges, selector and client.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Objects/DocumentTestSupport.h"
#include "UI/Controls/Controllers/CParamGroupController.h"
#include "UI/Params/ParamBridgeTestSupport.h"
#include "ziqdoc/DocCompiler.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// The controller's element of the product's editor document, with `extra`
// children added, in a document of its own.
std::vector<unsigned char> groupControllerTestDocument(std::string const& extra = "")
{
    // The product's editor document is read from a path relative to the test data.
    std::ifstream in(testDataPath("../../Sources/plugins/Quendralux/UserInterface.xml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string const xml = text.str();
    std::string const close = "</ui:param-group-controller>";
    size_t const start = xml.find("<ui:param-group-controller name=\"uistyle-controller\"");
    // The close tag is searched from the opening tag, so the first close after this element is
    // found.
    size_t const end = xml.find(close, start);
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no uistyle-controller in the editor document";
        return {};
    }
    // The element's text stops before its own close tag, so `extra` lands inside it as further
    // children before the tag is closed again.
    std::string const doc = "<core:object>" + xml.substr(start, end - start) + extra + close + "</core:object>";
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_TRUE(ziqdoc::compileDocument(doc, bytes, error)) << error;
    return bytes;
}

class ParamGroupControllerTest : public ParamBridgeFixture {
protected:
    void SetUp() override
    {
        ParamBridgeFixture::SetUp();
        ensureClass(CParamGroupSelector::Tag, &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers);
        ensureClass(CParamGroupController::Tag, &CParamGroupController::create,
                    &CParamGroupController::registerHandlers);
        // The client reports three groups, numbered 0 to 2.
        reply(Msg("update-group-count").i32(3).bytes());
        selector = static_cast<CParamGroupSelector*>(add(owner, "groupsel", CParamGroupSelector::Tag));
        selector->setAttribute("interface-client", "ui.interface-client", false);
        selector->setAttribute("group-index", "0", false);
        EXPECT_EQ(selector->init(), 0);
        EXPECT_EQ(selector->initAttrs(), 0);
        EXPECT_EQ(selector->initChilds(), 0);
        // Group values: group 0 holds 1 and 2, group 1 holds 3 and 4, and group 2 holds 5 and 6.
        style = stylingBridge("uistyle-colors-bridge", {{1, 2}, {3, 4}, {5, 6}});
        // Drains set-up messages so the tests see only what they cause.
        sent();
    }

    // A bridge of two elements in each of the groups given.
    CParamBridge* stylingBridge(char const* name, std::vector<std::vector<double>> const& groups)
    {
        std::string const param = std::string("plugin.") + name;
        CParamBridge* b = makeBridge(name, param.c_str());
        describe(b, bridgeInfo(param.c_str(), name, 0, 7, {0, 0}, false), groups);
        return b;
    }

    CParamGroupController* load(std::string const& extra = "")
    {
        std::vector<unsigned char> const doc = groupControllerTestDocument(extra);
        CStreamOnlyReader reader(doc.data(), int(doc.size()));
        EXPECT_EQ(owner->loadXMLDataFrom(reader, true), 0);
        auto* made = dynamic_cast<CParamGroupController*>(owner->findObject("ui.uistyle-controller"));
        EXPECT_NE(made, nullptr);
        // Resets the client's step counter, so the next undo step gets id 65537, the value in
        // `undo`.
        client->undoStepCounter = 0;
        sent();
        return made;
    }

    // A null text leaves "text" out of the parameters, rather than sending an empty one.
    static long copy(CParamGroupController* c, char const* text)
    {
        CAttributeMap m;
        if (text)
            m["text"] = CString(text);
        return c->runEvent("copy-group", m);
    }

    // The expected change-param line: the bridge's listener id, the undo step id, then the group
    // and values.
    std::string change(CParamBridge* b, int undo, char const* rest) const
    {
        return "change-param " + std::to_string(b->listenerId) + " " + std::to_string(undo) + " " + rest;
    }

    int logged(std::string const& part) const
    {
        int n = 0;
        for (auto const& line : console.lines)
            n += line.find(part) != std::string::npos;
        return n;
    }

    CParamGroupSelector* selector = nullptr;
    CParamBridge* style = nullptr;
    // (1 << 16) + 1 = 65537.
    std::string const undo = std::to_string((1 << 16) + 1); // the client's first step
};

} // namespace

TEST_F(ParamGroupControllerTest, CopyAndResetAreOneNamedUndoStepEach)
{
    CParamGroupController* c = load();
    ASSERT_EQ(c->getBridgeCount(), 1);
    EXPECT_EQ(c->getCurrentGroup(), 0);
    int const id = (1 << 16) + 1;

    EXPECT_EQ(copy(c, "2"), 0);
    // Copying from group 0 to text "2": the title counts from 1 ('Group 1 to 2') and appends the
    // title attribute. The change writes group 0's values [1.00 2.00] into group index 1.
    EXPECT_EQ(sent(), Lines({"create-undo-data " + undo + " 'Group 1 to 2 copy (UI style)' 0 -1",
                             change(style, id, "g1 0+2 r1 [1.00 2.00]"), "submit-undo-data " + undo + " ''"}));
    // Reset again so each step is numbered 65537.
    client->undoStepCounter = 0;
    EXPECT_EQ(c->runEvent("reset-group"), 0);
    EXPECT_EQ(sent(), Lines({"create-undo-data " + undo + " 'UI style (1) reset' 0 -1",
                             "reset-param " + std::to_string(style->listenerId) + " 0 -1 " + undo + " 0",
                             "submit-undo-data " + undo + " ''"}));

    // Without a title, and from the group the selector announces.
    client->undoStepCounter = 0;
    // With the title cleared, the step names lose the " (UI style)" part, and reset is named after
    // the group ('Group 3 reset').
    c->setAttribute("title", "", false);
    EXPECT_EQ(selector->setGroupIndex(2), 0);
    EXPECT_EQ(c->getCurrentGroup(), 2);
    EXPECT_EQ(c->runEvent("reset-group"), 0);
    EXPECT_EQ(sent().front(), "create-undo-data " + undo + " 'Group 3 reset' 0 -1");
    client->undoStepCounter = 0;
    EXPECT_EQ(copy(c, "1"), 0);
    // Copying group 2 to "1" writes group 2's values [5.00 6.00] into index 0.
    EXPECT_EQ(sent(), Lines({"create-undo-data " + undo + " 'Group 3 to 1 copy' 0 -1",
                             change(style, id, "g0 0+2 r1 [5.00 6.00]"), "submit-undo-data " + undo + " ''"}));
}

TEST_F(ParamGroupControllerTest, TheDestinationTextNamesAGroupOfTheClientOrNothing)
{
    CParamGroupController* c = load();
    struct Case {
        char const* text; // null: no "text"
        int groups;       // the client's group count
        int target;       // -1: nothing sent
    } const cases[] = {
        {"2", 3, 1},
        {"words;2", 3, 1},
        {"a;b;3", 3, 2},
        {"x;", 3, -1},
        {"0", 3, -1},
        {"-1", 3, -1},
        {"abc", 3, -1},
        {"", 3, -1},
        {nullptr, 3, -1},
        {"1", 3, -1},
        {"4", 3, -1},
        {"0x7FFFFFFF", 3, -1},
        {"-0x80000000", 3, -1},
        {"0xA", 3, -1},
        {"0xA", 10, 9},
        {"#A", 10, 9},
        {"$a", 10, 9},
    };
    for (auto const& c2 : cases) {
        std::string const label = c2.text ? c2.text : "(none)";
        // The group count is set per case, so the hex rows can see ten groups.
        reply(Msg("update-group-count").i32(c2.groups).bytes());
        client->undoStepCounter = 0;
        EXPECT_EQ(copy(c, c2.text), 0) << label;
        Lines const got = sent();
        if (c2.target < 0) {
            EXPECT_TRUE(got.empty()) << label;
            continue;
        }
        ASSERT_EQ(got.size(), 3u) << label;
        // Only the start of the change line is checked, up to its target group.
        EXPECT_EQ(got[1].rfind(change(style, (1 << 16) + 1, ("g" + std::to_string(c2.target)).c_str()), 0), 0u)
            << label << ": " << got[1];
    }
}

TEST_F(ParamGroupControllerTest, ACurrentGroupOutsideTheClientsSendsNothing)
{
    CParamGroupController* c = load();
    // -1, 3 and 0x7FFFFFFF all lie outside groups 0–2, so neither copy nor reset sends anything.
    for (char const* index : {"-1", "3", "0x7FFFFFFF"}) {
        CAttributeMap m;
        m["index"] = CString(index);
        EXPECT_EQ(c->runEvent("group-change", m), 0);
        EXPECT_EQ(copy(c, "2"), 0) << index;
        EXPECT_EQ(c->runEvent("reset-group"), 0) << index;
        EXPECT_TRUE(sent().empty()) << index;
    }
    // A change without a readable index reads as group 0.
    for (bool withIndex : {false, true}) {
        CAttributeMap m;
        if (withIndex)
            m["index"] = CString("two");
        // Both the missing index and the unreadable "two" leave the current group at 0.
        EXPECT_EQ(c->runEvent("group-change", m), 0);
        EXPECT_EQ(c->getCurrentGroup(), 0);
    }
}

TEST_F(ParamGroupControllerTest, BridgesThatResolveActAndTheStepIsMadeWithoutAny)
{
    // Group values 7 and 7, 0 and 1, then 2 and 3, so its changes can be told apart from those of
    // `style`.
    CParamBridge* second = stylingBridge("second-bridge", {{7, 7}, {0, 1}, {2, 3}});
    sent();
    // Children after the product's item: one naming nothing, one naming a
    // real bridge relative to itself, one naming no bridge and no object.
    CParamGroupController* c = load("<core:object name=\"nowhere\" bridge=\"ui.no-such-bridge\"/>"
                                    "<core:object name=\"next\" bridge=\"^^second-bridge\"/>"
                                    "<core:object name=\"plain\"/>");
    // Three bridges are counted, yet the copy below sends changes only for the two bridges that
    // exist.
    ASSERT_EQ(c->getBridgeCount(), 3);
    int const id = (1 << 16) + 1;
    EXPECT_EQ(copy(c, "3"), 0);
    EXPECT_EQ(sent(), Lines({"create-undo-data " + undo + " 'Group 1 to 3 copy (UI style)' 0 -1",
                             change(style, id, "g2 0+2 r1 [1.00 2.00]"), change(second, id, "g2 0+2 r1 [7.00 7.00]"),
                             "submit-undo-data " + undo + " ''"}));

    // A controller whose only child names no bridge still makes its step.
    style->release();
    second->release();
    sent();
    client->undoStepCounter = 0;
    EXPECT_EQ(c->runEvent("reset-group"), 0);
    EXPECT_EQ(sent(),
              Lines({"create-undo-data " + undo + " 'UI style (1) reset' 0 -1", "submit-undo-data " + undo + " ''"}));
}

TEST_F(ParamGroupControllerTest, AnotherControllersBridgesAreTakenOver)
{
    CParamGroupController* c = load();
    // Built by hand with the same selector and client as the loaded controller.
    CObject* other = add(owner, "other", CParamGroupController::Tag);
    other->setAttribute("group-selector", "ui.groupsel", false);
    other->setAttribute("interface-client", "ui.interface-client", false);
    EXPECT_EQ(other->init(), 0);
    EXPECT_EQ(other->initAttrs(), 0);
    CObject* by = add(other, "by-object");
    by->setAttribute("object", "^uistyle-controller", false);
    // Itself: nothing to take over, and no endless copy.
    CObject* self = add(other, "self");
    // "." names the controller itself; initChilds must still return 0.
    self->setAttribute("object", ".", false);
    EXPECT_EQ(other->initChilds(), 0);
    auto* taken = static_cast<CParamGroupController*>(other);
    EXPECT_EQ(taken->getBridgeCount(), c->getBridgeCount());
    client->undoStepCounter = 0;
    EXPECT_EQ(copy(taken, "2"), 0);
    // Create, one change for `style`, and submit: the bridge was taken over once, not once per
    // child.
    EXPECT_EQ(sent().size(), 3u);
}

// References taken over from another controller resolve by their absolute
// names from this one: releasing the controller they came from (and its
// children, their first owners) leaves them working, and a released bridge
// is skipped.
TEST_F(ParamGroupControllerTest, TakenOverBridgesOutliveTheControllerTheyCameFrom)
{
    CParamBridge* second = stylingBridge("second-bridge", {{7, 7}, {0, 1}, {2, 3}});
    sent();
    CParamGroupController* c = load("<core:object name=\"next\" bridge=\"^^second-bridge\"/>");
    ASSERT_EQ(c->getBridgeCount(), 2);
    CObject* made = add(owner, "taker", CParamGroupController::Tag);
    made->setAttribute("group-selector", "ui.groupsel", false);
    made->setAttribute("interface-client", "ui.interface-client", false);
    EXPECT_EQ(made->init(), 0);
    EXPECT_EQ(made->initAttrs(), 0);
    // The by-object child takes over the loaded controller's two bridges.
    add(made, "by-object")->setAttribute("object", "^uistyle-controller", false);
    EXPECT_EQ(made->initChilds(), 0);
    auto* taker = static_cast<CParamGroupController*>(made);
    ASSERT_EQ(taker->getBridgeCount(), 2);

    c->release();
    int const id = (1 << 16) + 1;
    client->undoStepCounter = 0;
    EXPECT_EQ(copy(taker, "2"), 0);
    // The taker has no title set, so the step name has no suffix; both bridges still get changes
    // after `c` is released.
    EXPECT_EQ(sent(), Lines({"create-undo-data " + undo + " 'Group 1 to 2 copy' 0 -1",
                             change(style, id, "g1 0+2 r1 [1.00 2.00]"), change(second, id, "g1 0+2 r1 [7.00 7.00]"),
                             "submit-undo-data " + undo + " ''"}));

    second->release();
    sent();
    client->undoStepCounter = 0;
    // After `second` is released, only `style`'s change is sent.
    EXPECT_EQ(copy(taker, "3"), 0);
    EXPECT_EQ(sent(), Lines({"create-undo-data " + undo + " 'Group 1 to 3 copy' 0 -1",
                             change(style, id, "g2 0+2 r1 [1.00 2.00]"), "submit-undo-data " + undo + " ''"}));
}

TEST_F(ParamGroupControllerTest, WithoutSelectorOrClientNothingIsSentAndEachIsLoggedOnce)
{
    for (char const* missing : {"group-selector", "interface-client"}) {
        // Cleared per case, so the log count below covers only this controller.
        console.lines.clear();
        std::string const name = std::string("lost-") + missing;
        CObject* made = add(owner, name.c_str(), CParamGroupController::Tag);
        made->setAttribute("group-selector", "ui.groupsel", false);
        made->setAttribute("interface-client", "ui.interface-client", false);
        // Overwrites the right target for just the attribute under check.
        made->setAttribute(missing, "ui.nothing-here", false);
        EXPECT_EQ(made->init(), 0);
        EXPECT_EQ(made->initAttrs(), 0);
        add(made, "item")->setAttribute("bridge", "ui.uistyle-colors-bridge", false);
        EXPECT_EQ(made->initChilds(), 0);
        auto* c = static_cast<CParamGroupController*>(made);
        // Two passes of copy and reset, four commands in all, yet the missing target is logged
        // only once.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(copy(c, "2"), 0);
            EXPECT_EQ(c->runEvent("reset-group"), 0);
        }
        EXPECT_TRUE(sent().empty()) << missing;
        EXPECT_EQ(logged("Target object not found: ui.nothing-here (attr: " + std::string(missing) + ")"), 1)
            << missing;
    }
}
