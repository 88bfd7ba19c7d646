// The undo-history control's set-up failures and its state without an
// interface client; its work over a real history is in the product's tests.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UI/Controls/Controllers/CHistory.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/Params/CValueList.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class HistoryControl : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        // Registers the history control and the value list classes, so both tags can be built by
        // the tests.
        ensureClass(CHistory::Tag, &CHistory::create, &CHistory::registerHandlers);
        ensureClass(CValueList::Tag, &CValueList::create, &CValueList::registerHandlers);
    }

    // A control with the children given (name, tag), its set-up run up to
    // initChilds, whose code it returns.
    long make(char const* name, std::vector<std::pair<char const*, char const*>> const& children, CHistory*& out)
    {
        // Built under root with placement and a client name, then init and initAttrs must each
        // return 0. The children are built before initChilds, whose code carries any set-up
        // failure.
        out = static_cast<CHistory*>(add(root, name, CHistory::Tag));
        EXPECT_EQ(out->setAttribute("placement", "overlay", false), 0);
        EXPECT_EQ(out->setAttribute("interface-client", "ui.interface-client", false), 0);
        EXPECT_EQ(out->init(), 0);
        EXPECT_EQ(out->initAttrs(), 0);
        for (auto const& [child, tag] : children)
            build(out, child, tag);
        return out->initChilds();
    }
};

TEST_F(HistoryControl, AMissingButtonOrAWrongListIsReportedAndLeavesTheControlUnbound)
{
    using Children = std::vector<std::pair<char const*, char const*>>;
    struct Case {
        char const* name;
        Children children;
        std::string message; // "" for success
    };
    // Each case starts from the redo and select buttons. noUndo adds a list of the right class but
    // no undo button, withUndo adds the undo button but no list, and wrongList adds a list of
    // plain core:object class.
    Children const buttons = {{"button-redo", "core:object"}, {"button-select", "core:object"}};
    Children withUndo = buttons;
    withUndo.push_back({"button-undo", "core:object"});
    Children wrongList = withUndo;
    wrongList.push_back({"history-list", "core:object"});
    Children noUndo = buttons;
    noUndo.push_back({"history-list", CValueList::Tag});
    for (Case const& c : {Case{"no undo button", noUndo, "Unable to find object '.button-undo'"},
                          Case{"no list", withUndo, "Unable to find object '.history-list'"},
                          Case{"list of another class", wrongList, "Incompatible type of object '.history-list'"}}) {
        SCOPED_TRACE(c.name);
        CHistory* h = nullptr;
        // Only the first line of the reported error is checked for the expected message.
        std::string const line = firstLineOf(make(c.name, c.children, h));
        EXPECT_NE(line.find(c.message), std::string::npos) << line;
        // After a failed set-up the list pointer stays null and no client target is bound.
        EXPECT_EQ(h->historyList, nullptr);
        EXPECT_TRUE(h->interfaceClient.getTargetFullName().isEmpty());
        // Nothing to work on: the commands do nothing.
        for (char const* event : {"undo-clicked", "redo-clicked", "history-change"})
            EXPECT_EQ(h->runEvent(CString(event)), 0) << event;
    }
}

TEST_F(HistoryControl, WithoutAClientTheListStaysEmptyBothButtonsOffAndTheLogSaysItOnce)
{
    CHistory* h = nullptr;
    ASSERT_EQ(make("history",
                   {{"history-list", CValueList::Tag},
                    {"button-undo", "core:object"},
                    {"button-select", "core:object"},
                    {"button-redo", "core:object"}},
                   h),
              0);
    ASSERT_NE(h->historyList, nullptr);
    // A popup result with index 1 is sent while there is no client to act on it.
    CAttributeMap result;
    result["index"] = 1;
    EXPECT_EQ(h->runEvent(CString("popup-result"), result), 0);
    for (char const* event : {"undo-clicked", "redo-clicked", "history-change"})
        EXPECT_EQ(h->runEvent(CString(event)), 0) << event;
    // With no client the list holds no items, the select button shows no item (-1), and both undo
    // and redo stay disabled.
    EXPECT_EQ(h->historyList->getValues(true).getItemCount(), 0);
    EXPECT_EQ(h->selectButton->getIntAttribute("selected-item"), -1);
    EXPECT_EQ(h->undoButton->getIntAttribute("is-disabled"), 1);
    EXPECT_EQ(h->redoButton->getIntAttribute("is-disabled"), 1);
    // Several events ran, yet the missing client is logged exactly once.
    EXPECT_EQ(countLog("No interface client"), 1);
}

} // namespace
