// Subscribers that leave from inside a walk. Kept out of the thread
// tests: leaving there takes the bridge's lock under the base's, against the
// usual order, which is sound only while no other thread moves that bridge.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Core/Objects/CBridgeBase.h"

using ziq::CBridgeBase;
using ziq::CBridgeEventData;
using ziq::COwnedBridge;

namespace {

struct WalkLog {
    std::vector<std::string> calls;
};

class Leaver : public COwnedBridge<WalkLog> {
public:
    std::string name;
    std::function<void()> then;
    void onEvent(CBridgeEventData const*) override
    {
        owner->calls.push_back(name);
        if (then)
            then();
    }
};

void const* walkArg(long filter)
{
    return reinterpret_cast<void const*>(filter);
}

void walkSend(CBridgeBase& base, long filter)
{
    CBridgeEventData data{nullptr, filter};
    base.sendBridgeEvent(&data);
}

} // namespace

TEST(CBridgeBase, SubscribersLeavingInsideTheWalkLeaveItIntact)
{
    // r1 detaches itself and deletes r2 from inside its call; the walk goes
    // on with r3, the next address above r1.
    CBridgeBase base;
    WalkLog log;
    std::unique_ptr<Leaver[]> r(new Leaver[4]);
    for (int i = 0; i < 4; ++i) {
        r[i].setOwner(&log);
        r[i].name = "r" + std::to_string(i);
        r[i].setBridgeBase(&base, walkArg(5));
    }
    r[1].then = [&] {
        r[1].setBridgeBase(nullptr, nullptr);
        r[2].~Leaver();
        new (&r[2]) Leaver; // a bridge that never joined
    };
    walkSend(base, 5);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"r0", "r1", "r3"}));
    EXPECT_EQ(base.getBridgeCount(5), 2);

    // The last one leaving ends the walk, and the filter's set with it.
    log = {};
    r[1].then = nullptr;
    r[3].then = [&] { r[3].setBridgeBase(nullptr, nullptr); };
    r[0].then = [&] { r[0].setBridgeBase(nullptr, nullptr); };
    walkSend(base, 5);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"r0", "r3"}));
    EXPECT_EQ(base.getBridgeCount(5), 0);
}
