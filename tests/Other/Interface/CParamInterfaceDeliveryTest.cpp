// When the audio side's answers run in an editor: never under the audio
// side's locks, never inside its walks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ClientTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class Delivery : public ClientFixture {
protected:
    CAudioParam* gain = nullptr;
    void SetUp() override
    {
        ClientFixture::SetUp();
        gain = define("plugin.gain", described("gain", {{1.0}}, true));
    }
    int historySteps()
    {
        CSyncKeeper lock(interface->undoSync);
        return interface->history ? interface->history->getStepCount() : 0;
    }
};

} // namespace

TEST_F(Delivery, TheHostsEditBeginsOutsideTheParametersLock)
{
    ClientEditor& e = openClient();
    RecordingParamListener listener;
    int const id = e.client->listenParam(CString("plugin.gain"), &listener);
    std::vector<bool> free;
    interface->onBegin = [&](CAudioParam* p) { free.push_back(isFree(p->sync)); };
    int const step = e.client->createUndoData(CString("Gain"), false, -1);
    e.client->changeParam(id, OneValue(gain->storage.info, 4.0).change, step);
    e.client->changeParam(id, OneValue(gain->storage.info, 5.0).change, step); // the same element: no new begin
    e.client->submitUndoData(step, CString());
    EXPECT_EQ(free, std::vector<bool>({true}));
    EXPECT_EQ(interface->edits, std::vector<std::string>({"begin plugin.gain g0 e0", "end plugin.gain g0 e0"}));
    EXPECT_EQ(listener.value(), 5.0);
    EXPECT_EQ(historySteps(), 1);
}

TEST_F(Delivery, EditorsThatUnlistenInsideTheirUpdateLeaveEveryWalkIntact)
{
    ClientEditor& a = openClient();
    ClientEditor& b = openClient();
    RecordingParamListener la, lb, lb2;
    int const ida = a.client->listenParam(CString("plugin.gain"), &la);
    int const idb = b.client->listenParam(CString("plugin.gain"), &lb);
    int const idb2 = b.client->listenParam(CString("plugin.gain"), &lb2);
    // Each ends its own subscription and b's first ends the second as well.
    la.onChange = [&](CAudioParamChangeData const&) { a.client->unlistenParam(ida); };
    lb.onChange = [&](CAudioParamChangeData const&) {
        b.client->unlistenParam(idb);
        b.client->unlistenParam(idb2);
    };
    // Asked by an editor: answered when the request has left the audio side.
    a.client->changeParam(ida, OneValue(gain->storage.info, 7.0).change, -1);
    EXPECT_EQ(la.value(), 7.0);
    EXPECT_EQ(lb.value(), 7.0);
    EXPECT_EQ(interface->paramListeners.getItemCount(), 0);

    // Written by the host on this thread: through the editors' bridges.
    ClientEditor& c = openClient();
    RecordingParamListener lc, lc2;
    int idc = c.client->listenParam(CString("plugin.gain"), &lc);
    c.client->listenParam(CString("plugin.gain"), &lc2);
    lc.onChange = [&](CAudioParamChangeData const&) { c.client->unlistenParam(idc); };
    {
        OneValue change(gain->storage.info, 8.0);
        CAudioParamSync sync(gain->sync, nullptr);
        gain->setElements(change.change, &sync, CAudioParamDist{nullptr, nullptr, false});
    }
    EXPECT_EQ(lc.value(), 7.0);
    c.deliver();
    EXPECT_EQ(lc.value(), 8.0);
    EXPECT_EQ(lc2.value(), 8.0);
    EXPECT_EQ(interface->paramListeners.getItemCount(), 1);
}

TEST_F(Delivery, AnUndoStepSubmittedInsideAnUndoUpdateEntersTheHistoryAfterIt)
{
    ClientEditor& e = openClient();
    RecordingParamListener listener;
    int const id = e.client->listenParam(CString("plugin.gain"), &listener);
    for (double v : {2.0, 3.0}) {
        int const step = e.client->createUndoData(CString("Gain"), false, -1);
        e.client->changeParam(id, OneValue(gain->storage.info, v).change, step);
        e.client->submitUndoData(step, CString());
    }
    ASSERT_EQ(historySteps(), 2);
    EXPECT_EQ(e.client->undoHistoryPosition, 2);

    // Told of the undo, the editor answers with a step of its own.
    bool once = true;
    listener.onChange = [&](CAudioParamChangeData const& change) {
        if (!once || change.values[0] != 1.0)
            return;
        once = false;
        int const step = e.client->createUndoData(CString("Again"), false, -1);
        e.client->changeParam(id, OneValue(gain->storage.info, 9.0).change, step);
        e.client->submitUndoData(step, CString());
    };
    e.client->setUndoHistoryPos(0);
    EXPECT_FALSE(once);
    EXPECT_EQ(listener.value(), 9.0);
    EXPECT_EQ(values(gain, 0), std::vector<double>({9.0}));
    // The undo went to the start; the new step replaced both redo steps.
    EXPECT_EQ(historySteps(), 1);
    EXPECT_EQ(e.client->undoHistoryPosition, 1);
    ASSERT_EQ(e.client->undoHistoryNames.getItemCount(), 2);
    EXPECT_EQ(narrow(e.client->undoHistoryNames[1]), "Again");
}

TEST_F(Delivery, AWriterOnAnotherThreadNeverWaitsForAnEditorsHandler)
{
    ClientEditor& a = openClient();
    ClientEditor& b = openClient();
    RecordingParamListener la, lb;
    int const ida = a.client->listenParam(CString("plugin.gain"), &la);
    b.client->listenParam(CString("plugin.gain"), &lb);
    // While b's handler runs, a host write on another thread goes through
    // and leaves its message for b's thread.
    std::atomic<bool> written{false};
    bool writtenInside = false;
    lb.onChange = [&](CAudioParamChangeData const& change) {
        if (change.values[0] != 3.0)
            return;
        std::thread writer([&] {
            OneValue next(gain->storage.info, 4.0);
            CAudioParamSync sync(gain->sync, nullptr);
            gain->setElements(next.change, &sync, CAudioParamDist{nullptr, nullptr, false});
            sync.close();
            written = true;
        });
        for (int i = 0; i < 500 && !written; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        writtenInside = written;
        writer.join();
    };
    a.client->changeParam(ida, OneValue(gain->storage.info, 3.0).change, -1);
    EXPECT_TRUE(writtenInside);
    EXPECT_EQ(lb.value(), 3.0); // the later write waits for b's next run
    b.deliver();
    a.deliver();
    EXPECT_EQ(lb.value(), 4.0);
    EXPECT_EQ(la.value(), 4.0);
}
