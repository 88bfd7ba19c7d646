// Messages from an editor are outside input: wild numbers in every field
// and messages cut short anywhere must end in an error or be ignored, never
// crash or reach outside what the audio side holds.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "InterfaceBaseTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using namespace ziqtest::iface;

namespace {

constexpr int ParamId = (1 << 16) + 1;
constexpr int MasterId = (1 << 16) + 2;
constexpr int IoId = (1 << 16) + 3;
constexpr int ModeId = (1 << 16) + 4;
constexpr int StepId = (1 << 16) + 5;

int const Wild[] = {INT_MIN, -65536, -2, -1, 0, 1, 7, 8, 255, 256, 9998, 9999, 10000, 65535, 65536, INT_MAX};

// One request with one field left free for a wild number.
struct Request {
    char const* name;
    std::vector<Field> (*fields)(int wild);
};

std::vector<Request> const Requests = {
    {"create-undo-data",
     [](int w) {
         return std::vector<Field>{w, std::string("x"), w, w};
     }},
    {"remove-undo-data", [](int w) { return std::vector<Field>{w}; }},
    {"submit-undo-data",
     [](int w) {
         return std::vector<Field>{w, std::string("x")};
     }},
    {"request-undo-history", [](int w) { return std::vector<Field>{w}; }},
    {"set-undo-history-pos", [](int w) { return std::vector<Field>{w}; }},
    {"unlisten-param", [](int w) { return std::vector<Field>{w == 0 ? 1 : w}; }},
    {"reset-param",
     [](int w) {
         return std::vector<Field>{ParamId, w, 0, StepId, 0};
     }},
    {"reset-param",
     [](int w) {
         return std::vector<Field>{ParamId, 0, w, StepId, 1};
     }},
    {"reset-param",
     [](int w) {
         return std::vector<Field>{ParamId, w, w, w, w};
     }},
    {"set-current-program",
     [](int w) {
         return std::vector<Field>{MasterId, w};
     }},
    {"set-current-program",
     [](int w) {
         return std::vector<Field>{IoId, w};
     }},
    {"rename-preset",
     [](int w) {
         return std::vector<Field>{MasterId, w, std::string("wild")};
     }},
    {"activate-factory-preset",
     [](int w) {
         return std::vector<Field>{MasterId, w};
     }},
    {"activate-factory-preset",
     [](int w) {
         return std::vector<Field>{ModeId, w};
     }},
    {"activate-preset",
     [](int w) {
         return std::vector<Field>{IoId, w, w, w};
     }},
    {"request-preset",
     [](int w) {
         return std::vector<Field>{MasterId, w, w, w, w};
     }},
    {"request-preset",
     [](int w) {
         return std::vector<Field>{MasterId, 1, 0, w, 0};
     }},
    {"request-preset",
     [](int w) {
         return std::vector<Field>{IoId, 1, 0, 0, w};
     }},
    {"request-bank",
     [](int w) {
         return std::vector<Field>{MasterId, w, w};
     }},
    {"request-bank",
     [](int w) {
         return std::vector<Field>{ModeId, w, w};
     }},
    {"set-default-preset",
     [](int w) {
         return std::vector<Field>{MasterId, w, w};
     }},
    {"activate-default-preset", [](int w) { return std::vector<Field>{w}; }},
    {"exchange-shadow-preset", [](int w) { return std::vector<Field>{w}; }},
    {"update-shadow-preset", [](int w) { return std::vector<Field>{w}; }},
    {"unlisten-registry", [](int w) { return std::vector<Field>{w == 0 ? 1 : w}; }},
};

class InterfaceInputTest : public InterfaceBaseFixture {
protected:
    void SetUp() override
    {
        InterfaceBaseFixture::SetUp();
        listenAll();
    }

    void listenAll()
    {
        ASSERT_EQ(send("listen-param", {"plugin.modMain.modQuendralux.time", ParamId}), "");
        ASSERT_EQ(send("listen-registry", {"plugin.param-registry", MasterId}), "");
        ASSERT_EQ(send("listen-registry", {"plugin.param-registry-io", IoId}), "");
        ASSERT_EQ(send("listen-registry", {"plugin.param-registry-mode", ModeId}), "");
        ASSERT_EQ(send("create-undo-data", {StepId, "Step", 0, 0}), "");
        drain();
    }

    // Whatever the audio side sent must still read as whole messages.
    void expectReadableReplies()
    {
        for (int c = 0; c < 2; ++c) {
            for (auto& m : take(c)) {
                if (m.name == "update-undo-history") {
                    UndoHistory h = readUndoHistory(m);
                    EXPECT_GE(h.position, 0);
                    EXPECT_LT(h.position, int(h.names.size()));
                }
            }
        }
    }
};

TEST_F(InterfaceInputTest, WildNumbersInEveryFieldAreRefusedOrIgnored)
{
    for (auto const& r : Requests) {
        for (int w : Wild) {
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(w));
            send(r.name, r.fields(w));
            expectReadableReplies();
        }
        // Requests may have ended the listeners; the next ones start afresh.
        send("unlisten-param", {ParamId});
        for (int id : {MasterId, IoId, ModeId})
            send("unlisten-registry", {id});
        send("remove-undo-data", {StepId});
        listenAll();
    }
    // The protocol object still answers as before.
    ASSERT_EQ(send("request-undo-history", {0}), "");
    EXPECT_EQ(take(0).size(), 1u);
}

// A reset names an element the group has, or the one after its last; one
// far past the end would grow the group element by element up to it.
TEST_F(InterfaceInputTest, AResetPastTheEndOfAGroupIsIgnored)
{
    CAudioParam* p = param("modQuendralux.time");
    auto count = [&] {
        CSyncKeeper hold(p->sync);
        return p->storage.getElementCount(0);
    };
    int const before = count();
    ASSERT_GT(before, 0);
    for (int element : {before + 1, before + 2, 1000}) {
        SCOPED_TRACE(element);
        ASSERT_EQ(send("reset-param", {ParamId, 0, element, StepId, 0}), "");
        EXPECT_EQ(count(), before);
        EXPECT_TRUE(nothingReceived());
    }
}

// A change whose group and elements the parameter does not have, in a step
// or not, is refused by its record or stays within the parameter.
TEST_F(InterfaceInputTest, ChangesOutsideTheParameterAreRefusedOrKeptWithinIt)
{
    CAudioParam* p = param("modQuendralux.time");
    CAudioParamStorageInfo info;
    {
        CSyncKeeper hold(p->sync);
        info = p->storage.info;
    }
    struct Case {
        int group, first, count;
    } const cases[] = {{0, 0, 1}, {7, 0, 1},  {8, 0, 1},     {255, 0, 1}, {9999, 0, 1}, {0, 1000, 1},
                       {0, 0, 0}, {-1, 0, 1}, {10000, 0, 1}, {0, -1, 1},  {0, 0, -1},   {0, INT_MAX, 2}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + " " + std::to_string(c.first) + " " + std::to_string(c.count));
        int const n = c.count > 0 && c.count < 100 ? c.count : 0;
        std::vector<double> values(size_t(n) * size_t(info.elementSize), 0.5);
        // The record written by hand: the loader on the audio side checks it.
        CParamInterfaceMessage message("change-param");
        message.writeInt(ParamId);
        message.writeInt(StepId);
        for (int field : {c.group, c.first, c.count, 1, int(info.elementSize), int(info.dataType),
                          int(info.isSingleGroup), int(info.isSingleElement)})
            message.writeInt(field);
        for (double v : values)
            message.writeDouble(v);
        CParamMessageBuffer data;
        message.moveToBuffer(data);
        CMemoryReader reader(data);
        firstLine(connector->processClientData(reader));
        expectReadableReplies();
    }
    ASSERT_EQ(send("submit-undo-data", {StepId, ""}), "");
    expectReadableReplies();
    // Every step that entered the history can be undone and redone.
    int steps = int(history().size()) - 1;
    ASSERT_EQ(send("set-undo-history-pos", {0}), "");
    ASSERT_EQ(send("set-undo-history-pos", {steps}), "");
    expectReadableReplies();
}

// Every message cut short at any byte fails or is ignored.
TEST_F(InterfaceInputTest, MessagesCutShortAnywhereFailCleanly)
{
    for (auto const& r : Requests) {
        CParamInterfaceMessage whole(r.name);
        for (auto const& f : r.fields(1)) {
            if (auto const* i = std::get_if<int>(&f))
                whole.writeInt(*i);
            else
                whole.writeString(CString(std::get<std::string>(f).c_str()));
        }
        CParamMessageBuffer all;
        whole.moveToBuffer(all);
        // The default preset's record is the registry's to read; it logs
        // what it cannot read and the request still succeeds.
        bool const recordIsTheRegistrys = std::string(r.name) == "set-default-preset";
        int const header = 4 + int(std::string(r.name).size()) + 4;
        for (int cut = 0; cut < int(all.getSize()); ++cut) {
            SCOPED_TRACE(std::string(r.name) + " cut at " + std::to_string(cut));
            CMemoryReader reader(all.getData(), cut);
            std::string const failure = firstLine(connector->processClientData(reader));
            if (!recordIsTheRegistrys || cut < header) {
                EXPECT_NE(failure, "");
            }
            expectReadableReplies();
        }
    }
}

} // namespace
