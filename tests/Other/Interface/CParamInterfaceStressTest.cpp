// Editors on the main loop while an audio thread and a host thread write
// the same parameters: no deadlock, nothing lost, nothing used after it
// went (run under the sanitizers as well).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ClientTestSupport.h"
#include "Core/MainLoopTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

constexpr int ParamCount = 4;

class InterfaceStress : public ClientFixture {
protected:
    // One editor's document: its root, its client, and one listener and listen id per parameter,
    // kept in parameter order.
    struct LoopEditor {
        CObject* root = nullptr;
        CParamInterfaceClient* client = nullptr;
        RecordingParamListener listeners[ParamCount];
        int ids[ParamCount] = {};
    };

    void SetUp() override
    {
        ClientFixture::SetUp();
        // Registers the loop-owner class before any editor tree is built from its tag; draining
        // then runs whatever that setup queued on the loop.
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers);
        drainLoop();
        for (int i = 0; i < ParamCount; ++i)
            params[i] = define(name(i).c_str(), described(("p" + std::to_string(i)).c_str(), {{0.0}}, true));
    }

    void TearDown() override
    {
        // Editors are closed and the loop drained before the base fixture tears down, so queued
        // messages are handled while both sides still exist.
        for (auto& e : loopEditors)
            close(*e);
        drainLoop();
        ClientFixture::TearDown();
    }

    static std::string name(int i) { return "plugin.p" + std::to_string(i); }

    std::unique_ptr<LoopEditor> open()
    {
        auto e = std::make_unique<LoopEditor>();
        e->root = makeRoot();
        e->root->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&audioRoot), false);
        CObject* ui = add(e->root, "ui", CLoopOwner::Tag);
        auto* connector = add(ui, "interface-client-connector", CParamInterfaceClientConnectorUni::Tag);
        connector->setAttribute("base-connector", "plugin.interface-base-connector", false);
        init(connector);
        // The client finds its connector by the relative path "^interface-client-connector", so
        // the connector is added and initialised first.
        e->client = static_cast<CParamInterfaceClient*>(add(ui, "interface-client", ClientTag));
        e->client->setAttribute("client-connector", "^interface-client-connector", false);
        init(e->client);
        // Listening comes last, once the client is connected to its connector.
        for (int i = 0; i < ParamCount; ++i)
            e->ids[i] = e->client->listenParam(CString(name(i).c_str()), &e->listeners[i]);
        return e;
    }

    // As the editor's document goes: its whole tree.
    void close(LoopEditor& e)
    {
        if (!e.root)
            return;
        // Releasing the "ui" child ends this editor's subscriptions, which the final listener
        // count depends on; clearing the raw pointers makes a second close do nothing.
        e.root->getNamedChild("ui")->release();
        e.root = nullptr;
        e.client = nullptr;
    }

    void write(int i, double v)
    {
        OneValue change(params[i]->storage.info, v);
        CAudioParamSync sync(params[i]->sync, nullptr);
        // Writes on the calling thread while holding the parameter's own sync object, as the audio
        // and host threads do.
        params[i]->setElements(change.change, &sync, CAudioParamDist{nullptr, nullptr, false});
    }

    double stored(int i) { return values(params[i], 0).at(0); }

    CAudioParam* params[ParamCount] = {};
    std::vector<std::unique_ptr<LoopEditor>> loopEditors;
};

} // namespace

TEST_F(InterfaceStress, WritersOnTwoThreadsAndEditorsOnTheMainLoop)
{
    loopEditors.push_back(open());
    loopEditors.push_back(open());

    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    auto writer = [&](double base) {
        for (long n = 0; !stop.load(); ++n) {
            // Parameter n % 4 gets base + n % 1000, so audio writes fall in 10000..10999 and host
            // writes in 20000..20999, apart from every value the editors write.
            write(int(n % ParamCount), base + double(n % 1000));
            writes.fetch_add(1);
            if (n % 64 == 0)
                std::this_thread::yield();
        }
    };
    std::thread audio(writer, 10000.0);
    std::thread host(writer, 20000.0);

    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    long round = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Pumping first delivers what the writers queued for the editors before this round's
        // action.
        mainLoop().pump();
        LoopEditor& e = *loopEditors[size_t(round % 2)];
        int const i = int(round % ParamCount);
        // Both the editor and the action follow round, so editor 0 only gets cases 0, 2, 4 and 6
        // and editor 1 only 1, 3, 5 and 7.
        switch (round % 8) {
        case 0:
        case 1:
        case 2: {
            int const step = e.client->createUndoData(CString("Edit"), round % 3 == 0, 1);
            e.client->changeParam(e.ids[i], OneValue(params[i]->storage.info, double(round)).change, step);
            e.client->submitUndoData(step, CString());
            break;
        }
        case 3:
            e.client->setUndoHistoryPos(e.client->undoHistoryPosition - 1);
            break;
        case 4:
            e.client->setUndoHistoryPos(e.client->undoHistoryPosition + 1);
            break;
        case 5:
            // A negative value keeps these plain edits apart from the undoable edits and the
            // writers' positive values.
            e.client->changeParam(e.ids[i], OneValue(params[i]->storage.info, -double(round)).change, -1);
            break;
        case 6:
            // 48k + 6 is even and is 6 modulo 8, so this runs every 48th round and always replaces
            // the first editor.
            if (round % 48 == 6) {
                close(e);
                loopEditors[size_t(round % 2)] = open();
            }
            break;
        default:
            break;
        }
        ++round;
    }
    // Both writers are stopped and joined before the final drain, so no write lands after the last
    // delivery.
    stop = true;
    audio.join();
    host.join();
    drainLoop();

    EXPECT_GT(writes.load(), 1000);
    EXPECT_GT(round, 20);
    // After the drain each editor, a reopened one included, must show every parameter's stored
    // value.
    for (auto const& e : loopEditors)
        for (int i = 0; i < ParamCount; ++i)
            EXPECT_EQ(e->listeners[i].value(), stored(i)) << name(i);
    // Two editors with four listens each; a closed editor's subscriptions must all be gone.
    EXPECT_EQ(interface->paramListeners.getItemCount(), 2 * ParamCount);
}
