// The MIDI controller table: loaded from the local application data item
// "ccmap" when the table is built, damaged or unknown entries dropped
// without harm to the instance, later writes of the item ignored.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ExtParamTestSupport.h"

using namespace ziqtest;
using ziq::CAudioCCTable;
using ziq::CString;

namespace {

using Entries = std::vector<std::pair<int, std::string>>;

// The payload of "ccmap": a count (the entries' number unless told), then
// the entries.
std::string payloadOf(Entries const& entries, std::optional<int> count = std::nullopt)
{
    // The count written first normally equals the number of entries; the tests pass 0, -4, 3 or
    // 0x7fffffff instead, so that the header disagrees with the entries that follow it.
    ziq::CWriteSeqBuffer out(2048);
    EXPECT_EQ(out.writeInt32(count.value_or(int(entries.size()))), 0);
    for (auto const& [controller, path] : entries) {
        EXPECT_EQ(out.writeInt32(controller), 0);
        EXPECT_EQ(out.writeString(CString(path.c_str())), 0);
    }
    // The written bytes are handed over as text, so that callers can append stray bytes or wrap
    // the payload with blockOf before it is stored as a file.
    AppBytes all;
    out.moveToBuffer(all);
    return textOf(all);
}

// Each test gets an instance started in SetUp. Tables built here are extra children of "plugin",
// alongside the one the instance's document already made.
class CCTableFixture : public ExtParamFixture {
protected:
    // Stores the item as the user's file, then builds a table the way the
    // instance's document does; `err` receives initChilds' result.
    CAudioCCTable* buildWith(std::string const& fileBytes, long* err = nullptr)
    {
        AppDataTree::put(tree.user("Quarmel/Audio Plug-Ins/Quendralux/ccmap"), fileBytes);
        ziq::AppDataLocal.assignBaseFolder(); // forget what was cached
        // The item is read while the table initialises, so the file must be in place, and the
        // cache cleared, before this call.
        return build(err);
    }

    // Each step runs only if the one before returned 0. For example, a failing initAttrs leaves
    // initChilds unrun, and its code is the one reported.
    CAudioCCTable* build(long* err = nullptr)
    {
        auto* table = static_cast<CAudioCCTable*>(
            add(instanceRoot->findObject(CString("plugin")), "cctable", CAudioCCTable::Tag));
        long code = table->init();
        if (!code)
            code = table->initAttrs();
        if (!code)
            code = table->initChilds();
        // With `err`, the caller judges the code itself. Without it, any failure shows up as the
        // first line of its message.
        if (err)
            *err = code;
        else
            EXPECT_EQ(firstLine(code), "");
        return table;
    }

    // Assigned controllers and the full names of their parameters.
    static std::vector<std::pair<int, std::string>> assigned(CAudioCCTable* table)
    {
        std::vector<std::pair<int, std::string>> out;
        // The scan runs from one below the first slot to one past the last, so that a lookup
        // outside the range that returned a parameter would show up. Rows come out in ascending
        // controller order, which is why the expected lists are sorted.
        for (int c = -1; c <= CAudioCCTable::ControllerCount; ++c)
            if (ziq::CAudioParam* p = table->getParam(c))
                out.push_back({c, narrow(p->getName())});
        return out;
    }

    void SetUp() override
    {
        ExtParamFixture::SetUp();
        startInstance();
    }
};

} // namespace

TEST_F(CCTableFixture, NoItemLeavesEveryControllerUnassigned)
{
    auto* table = build();
    EXPECT_TRUE(assigned(table).empty());
    // The instance's own table, built with the document, found no item either.
    EXPECT_TRUE(assigned(find<CAudioCCTable>("plugin.cctable")).empty());
}

TEST_F(CCTableFixture, EntriesAssignParametersByFullNameAndLaterEntriesReplaceEarlierOnes)
{
    // The cache is cleared so that nothing read by the instance's own table can stand in for the
    // file written below.
    ziq::AppDataLocal.assignBaseFolder();
    auto* table = buildWith(blockOf(payloadOf({{7, "plugin.modMain.bypass-enable"},
                                               {1, "plugin.modMain.modQuendralux.predelay"},
                                               {127, "plugin.modMain.modQuendralux.eq-gain"},
                                               {7, "plugin.modMain.nothing"},
                                               {0, "plugin.modMain"},
                                               {2, "plugin.param-collector"},
                                               {3, "^param-collector"},
                                               {4, "^modMain.modQuendralux.width"}}),
                                    ziq::BlockIdData));
    using Row = std::pair<int, std::string>;
    // Controller 7 ends up unassigned, because its later entry names no parameter and replaces the
    // earlier bypass-enable. Controllers 0, 2 and 3 name objects that are not parameters. A name
    // starting with "^" resolves below "plugin", so entry 4 becomes the full width name.
    EXPECT_EQ(assigned(table), (std::vector<Row>{{1, "plugin.modMain.modQuendralux.predelay"},
                                                 {4, "plugin.modMain.modQuendralux.width"},
                                                 {127, "plugin.modMain.modQuendralux.eq-gain"}}));
    // Looking names up made no parameter of them.
    EXPECT_EQ(collector->params.findNode(CString("plugin.modMain.nothing")), nullptr);
    EXPECT_EQ(collector->params.findNode(CString("plugin.modMain")), nullptr);
}

TEST_F(CCTableFixture, DamagedOrOddItemsAreDroppedCleanly)
{
    std::string const bypass = "plugin.modMain.bypass-enable";
    std::string const time = "plugin.modMain.modQuendralux.time";
    struct Case {
        char const* what;
        std::string file;
        std::vector<int> assignedControllers;
        char const* logged; // a log line that must appear, or null
    };
    // Every case must still initialise without error. Only the log says what went wrong: "cctable"
    // for payloads that run short, and "ccmap" for files that cannot be read as a data block. A
    // two-byte payload cannot hold the 32-bit count.
    std::vector<Case> const cases = {
        {"count 0", blockOf(payloadOf({{5, bypass}}, 0), ziq::BlockIdData), {}, nullptr},
        {"negative count", blockOf(payloadOf({{5, bypass}}, -4), ziq::BlockIdData), {}, nullptr},
        {"count beyond the entries",
         blockOf(payloadOf({{5, bypass}, {9, time}}, 3), ziq::BlockIdData),
         {5, 9},
         "cctable"},
        {"count far beyond the entries",
         blockOf(payloadOf({{5, bypass}}, 0x7fffffff), ziq::BlockIdData),
         {5},
         "cctable"},
        {"controllers without a slot",
         blockOf(payloadOf({{128, bypass}, {-1, time}, {6, time}}), ziq::BlockIdData),
         {6},
         "Controller 128"},
        {"bytes after the last entry", blockOf(payloadOf({{5, bypass}}) + "trailing", ziq::BlockIdData), {5}, nullptr},
        {"empty payload", blockOf("", ziq::BlockIdData), {}, nullptr},
        {"short count", blockOf("\x01\x00", ziq::BlockIdData), {}, "cctable"},
        {"block of another kind", blockOf(payloadOf({{5, bypass}}), ziq::BlockIdList), {}, "ccmap"},
        {"not a block", "garbage that is no compressed block", {}, "ccmap"},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        tree.log.lines.clear();
        long err = -1;
        auto* table = buildWith(k.file, &err);
        EXPECT_EQ(firstLine(err), "");
        std::vector<int> got;
        for (auto const& row : assigned(table))
            got.push_back(row.first);
        EXPECT_EQ(got, k.assignedControllers);
        if (k.logged) {
            bool found = false;
            for (auto const& line : tree.log.lines)
                found = found || line.find(k.logged) != std::string::npos;
            EXPECT_TRUE(found) << k.logged;
        }
        // The table is released before the next case adds another one under the same parent.
        table->release();
    }
}

TEST_F(CCTableFixture, LoadTableReportsTheReadErrorAndKeepsWhatItRead)
{
    // The count claims 2 entries but only one follows. Loading therefore stops after the bypass
    // entry is assigned.
    auto* table = buildWith(blockOf(payloadOf({{5, "plugin.modMain.bypass-enable"}}, 2), ziq::BlockIdData), nullptr);
    tree.log.lines.clear();
    // Calling loadTable directly returns the read error, rather than just logging it as the build
    // did. The message must name the table by its path.
    long const err = table->loadTable();
    EXPECT_NE(err, 0);
    auto const lines = takeLines(err);
    ASSERT_FALSE(lines.empty());
    bool named = false;
    for (auto const& line : lines)
        named = named || line.find("plugin.cctable") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(assigned(table).size(), 1u);
    // Storing still succeeds after a failed load, using the one entry that was kept.
    EXPECT_EQ(table->storeTable(), 0);
}

TEST_F(CCTableFixture, TableKeepsItsSlotsWhenTheItemIsWrittenLater)
{
    auto* table = buildWith(blockOf(payloadOf({{5, "plugin.modMain.bypass-enable"}}), ziq::BlockIdData));
    ASSERT_EQ(assigned(table).size(), 1u);
    // The item is written through the data store itself, after the table already exists.
    AppBytes const other = bytesOf(payloadOf({{9, "plugin.modMain.modQuendralux.time"}}));
    EXPECT_TRUE(ziq::AppDataLocal.setData(CString("ccmap"), other, nullptr, ziq::BlockIdData));
    using Row = std::pair<int, std::string>;
    // The existing table does not pick up the new item; it keeps what it read when it was built.
    EXPECT_EQ(assigned(table), (std::vector<Row>{{5, "plugin.modMain.bypass-enable"}}));
    // A table built afterwards reads the new item.
    auto* later = build();
    EXPECT_EQ(assigned(later), (std::vector<Row>{{9, "plugin.modMain.modQuendralux.time"}}));
    table->release();
}

TEST_F(CCTableFixture, ControllersWithoutASlotAreLoggedOncePerLoad)
{
    // A hand-edited file may hold any number of them; the log gets one line,
    // also when the file is cut short after them.
    Entries entries = {{3, "plugin.modMain.bypass-enable"}};
    // Even i gives 128, 130 and so on, odd i gives -2, -4 and so on: 5000 controllers, none of
    // which has a slot. The first of them is 128, from i = 0.
    for (int i = 0; i < 5000; ++i)
        entries.push_back({i % 2 ? -1 - i : 128 + i, ""});
    // The loop runs twice: once with the count matching the 5001 entries, and once claiming 5002,
    // so that the read ends short right after the slotless entries.
    for (std::optional<int> count : {std::optional<int>(), std::optional<int>(5002)}) {
        tree.log.lines.clear();
        auto* table = buildWith(blockOf(payloadOf(entries, count), ziq::BlockIdData));
        std::vector<std::string> told;
        for (auto const& line : tree.log.lines)
            if (line.find("no slot") != std::string::npos)
                told.push_back(line);
        ASSERT_EQ(told.size(), 1u);
        // The single line names the first slotless controller and the total skipped, whether or
        // not the file ends early.
        EXPECT_NE(told[0].find("Controller 128 of 'ccmap' has no slot; 5000 such entries skipped."), std::string::npos)
            << told[0];
        // Only controller 3, from the first entry, is assigned.
        EXPECT_EQ(assigned(table).size(), 1u);
        table->release();
    }
}
