// The editor's thread owner goes while another thread keeps raising events
// for an object under it: nothing of the bridge is touched after it is gone
// and nothing is delivered after the release.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Core/ObjectTestSupport.h"
#include "Platform/CPlatMainLoop.h"
#include "UI/Windows/CStdEventBridge.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Counts the "count" events it is given, on the main thread.
class CCounted : public CObject {
public:
    static constexpr char const* Tag = "test:counted";
    static CObject* create() { return new CCounted; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        h.regEvent("count", [](CObject*) {
            ++delivered;
            return 0L;
        });
    }
    static inline int delivered = 0; // main thread only
};

class UIEventBridgeThreadTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CStdEventBridge::Tag, &CStdEventBridge::create, &CObject::registerHandlers);
        ensureClass(CCounted::Tag, &CCounted::create, &CCounted::registerHandlers);
        drain();
        CCounted::delivered = 0;
    }
    void TearDown() override
    {
        drain();
        TreeFixture::TearDown();
    }
    static void drain()
    {
        while (CPlatMainLoop::instance().pump() > 0) {
        }
    }
};

} // namespace

TEST_F(UIEventBridgeThreadTest, ReleasingTheOwnerWhileAnotherThreadSends)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        CCounted::delivered = 0;
        CObject* root = makeRoot();
        CObject* sender = build(root, "sender");
        CObject* ui = add(root, "ui", CStdEventBridge::Tag);
        CObject* knob = build(ui, "knob", CCounted::Tag);
        knob->listenObject("sender", "count", "count");

        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::thread worker([&] {
            while (!stop) {
                CAttributeMap map;
                map["n"] = sent.load();
                EXPECT_EQ(sender->sendEvent("count", map, false), 0);
                ++sent;
            }
        });
        // Deliveries run while the worker sends.
        while (CCounted::delivered < 50)
            CPlatMainLoop::instance().pump();
        ui->release();
        int const atRelease = CCounted::delivered;
        int const sentAtRelease = sent;
        // The worker goes on; what it posted before the release finds nothing.
        while (sent < sentAtRelease + 200)
            CPlatMainLoop::instance().pump();
        stop = true;
        worker.join();
        drain();
        EXPECT_EQ(CCounted::delivered, atRelease);
        EXPECT_EQ(root->getNamedChild("ui"), nullptr);
    }
}
