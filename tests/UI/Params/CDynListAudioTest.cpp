// Parameter-fed computed lists: child UI parameters attaching to declared
// slots, the completeness of the slots that count for activity, what is
// announced, and the check of the required slots after child creation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DynListTestSupport.h"
#include "UIParamTestSupport.h"
#include "UI/Params/CDynListAudio.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

struct DynListAudioTestSlot {
    int slot;
    char const* name;
    bool activity;
    bool required;
};

// Declares the slots it is given before it is made; counts generations.
class CDynListAudioTestList : public CDynListAudio {
public:
    static constexpr char const* Tag = "test:dynlist-audio";
    static CObject* create() { return new CDynListAudioTestList; }
    static inline std::vector<DynListAudioTestSlot> declare;

    long init() override
    {
        if (long code = CDynListAudio::init())
            return code;
        for (auto const& s : declare)
            registerParamSlot(s.slot, s.name, s.activity, s.required);
        return 0;
    }
    void generateList(int listId, CStructArray<CString, 32>& items) override
    {
        ++generations;
        touchItem(listId, 0).value = 7;
        items.add(CString("item"));
    }
    int generations = 0;
};

class DynListAudioTest : public UIParamFixture {
protected:
    void SetUp() override
    {
        UIParamFixture::SetUp();
        ensureClass(CDynListAudioTestList::Tag, &CDynListAudioTestList::create, &CObject::registerHandlers);
        ensureClass(CDynListTestOwner::Tag, &CDynListTestOwner::create, &CDynListTestOwner::registerHandlers);
        listener = static_cast<CDynListTestOwner*>(build(owner, "listener", CDynListTestOwner::Tag));
        described = makeBridge("described", "plugin.described");
        describe(described, bridgeInfo("plugin.described", "Described", 0, 10, {1}, false), {{1}});
        silent = makeBridge("silent", "plugin.silent"); // never described: inactive
    }

    // A list as the loader makes one: init declares `slots`, then the
    // handles (name, bridge) are made, then initChilds, whose code is kept.
    CDynListAudioTestList* list(std::vector<DynListAudioTestSlot> const& slots,
                                std::vector<std::pair<char const*, char const*>> const& handles)
    {
        CDynListAudioTestList::declare = slots;
        auto* made = static_cast<CDynListAudioTestList*>(add(owner, "list", CDynListAudioTestList::Tag));
        listener->listenObject(made->getFullName(), "dynamic-list-updated", "dynamic-list-updated");
        EXPECT_EQ(made->init(), 0);
        EXPECT_EQ(made->initAttrs(), 0);
        for (auto const& [name, bridgeName] : handles) {
            CUIParam* h = nullptr;
            EXPECT_EQ(makeHandle(made, name, {{"bridge", std::string("ui.") + bridgeName}}, h), 0) << name;
            params[name] = h;
        }
        initCode = made->initChilds();
        return made;
    }

    CDynListTestOwner* listener = nullptr;
    CParamBridge* described = nullptr;
    CParamBridge* silent = nullptr;
    std::map<std::string, CUIParam*> params;
    long initCode = 0;
};

} // namespace

TEST_F(DynListAudioTest, TwoSlotsOfOneNameAttachTheLowerAndTheHigherFailsTheCheck)
{
    CDynListAudioTestList* l = list({{3, "a", true, true}, {5, "a", true, true}}, {{"a", "described"}});
    ASSERT_NE(initCode, 0);
    Lines const lines = takeLines(initCode);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Required UI parameter 'a' is not attached."), std::string::npos) << lines[0];
    EXPECT_EQ(l->findSlot(3)->param, params["a"]);
    EXPECT_EQ(l->findSlot(5)->param, nullptr);
    // The higher slot counts and stays inactive: never complete.
    EXPECT_FALSE(l->getIsAllActive());
}

TEST_F(DynListAudioTest, OnlyTheCountingSlotsDecideCompletenessAndOnlyItsChangesAreAnnounced)
{
    // "b" sits outside activity on a bridge that never becomes valid; "c" is
    // optional and never made; "stray" matches no slot.
    CDynListAudioTestList* l = list({{0, "a", true, true}, {1, "b", false, true}, {2, "c", false, false}},
                                    {{"a", "described"}, {"b", "silent"}, {"stray", "described"}});
    EXPECT_EQ(initCode, 0);
    EXPECT_TRUE(l->getIsAllActive());
    EXPECT_EQ(l->findSlot(1)->param, params["b"]);
    EXPECT_FALSE(l->findSlot(1)->isActive);
    EXPECT_EQ(l->findSlot(2)->param, nullptr);
    // a's activation completed the list; the handles' first refreshes are
    // state updates, announced each.
    Lines const made = listener->take();
    ASSERT_FALSE(made.empty());
    listener->take();

    struct Step {
        char const* param;
        bool active;
        bool complete;
        bool announced;
    } const steps[] = {
        {"b", true, true, false},   {"b", false, true, false}, {"stray", false, true, false}, {"a", false, false, true},
        {"a", false, false, false}, {"b", true, false, false}, {"a", true, true, true},
    };
    for (auto const& s : steps) {
        if (s.active)
            l->activateParam(params[s.param]);
        else
            l->deactivateParam(params[s.param]);
        std::string const label = std::string(s.param) + (s.active ? " on" : " off");
        EXPECT_EQ(l->getIsAllActive(), s.complete) << label;
        EXPECT_EQ(listener->take().size(), s.announced ? 1u : 0u) << label;
    }
}

TEST_F(DynListAudioTest, DeclaringASlotAgainClearsTheFlagSilentlyUntilTheNextCallback)
{
    CDynListAudioTestList* l =
        list({{0, "a", true, true}, {1, "b", false, true}}, {{"a", "described"}, {"b", "silent"}});
    ASSERT_EQ(initCode, 0);
    ASSERT_TRUE(l->getIsAllActive());
    listener->take();

    // Same slot, same settings: the slot keeps its handle and activity.
    l->registerParamSlot(0, "a", true, true);
    EXPECT_FALSE(l->getIsAllActive());
    EXPECT_EQ(l->findSlot(0)->param, params["a"]);
    EXPECT_TRUE(l->findSlot(0)->isActive);
    EXPECT_TRUE(listener->take().empty());
    // Complete before and after this callback: stored, not announced.
    l->activateParam(params["a"]);
    EXPECT_TRUE(l->getIsAllActive());
    EXPECT_TRUE(listener->take().empty());

    // "b" now counts while inactive.
    l->registerParamSlot(1, "b", true, true);
    l->activateParam(params["a"]);
    EXPECT_FALSE(l->getIsAllActive());
    EXPECT_TRUE(listener->take().empty());
    l->activateParam(params["b"]);
    EXPECT_TRUE(l->getIsAllActive());
    EXPECT_EQ(listener->take(), Lines({"dynamic-list-updated"}));
}

TEST_F(DynListAudioTest, StateUpdatesAnnounceEveryTimeWithAFreshCache)
{
    CDynListAudioTestList* l = list({{0, "a", true, true}, {1, "b", true, false}}, {{"a", "described"}});
    ASSERT_EQ(initCode, 0);
    EXPECT_FALSE(l->getIsAllActive()); // "b" counts and never came
    listener->take();
    EXPECT_EQ(l->getListItemValue(0, 0), 7);
    EXPECT_EQ(l->getListItemValue(0, 0), 7);
    EXPECT_EQ(l->generations, 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(l->updateParamState(params["a"], 3, 1), 0);
    EXPECT_EQ(listener->take(), Lines({"dynamic-list-updated", "dynamic-list-updated"}));
    EXPECT_EQ(l->getListItemValue(0, 0), 7);
    EXPECT_EQ(l->generations, 2);
    // A value the audio side changes reaches the list through its handle.
    update(described, bridgeInfo("plugin.described", "Described", 0, 10, {1}, false), 0, 0, {4}, true);
    EXPECT_FALSE(listener->take().empty());
}

TEST_F(DynListAudioTest, AHandleReleasedBeforeTheListLeavesItsSlotEmpty)
{
    CDynListAudioTestList* l = list({{0, "a", true, true}}, {{"a", "described"}});
    ASSERT_EQ(initCode, 0);
    ASSERT_TRUE(l->getIsAllActive());
    params["a"]->release();
    EXPECT_EQ(l->findSlot(0)->param, nullptr);
    EXPECT_FALSE(l->findSlot(0)->isActive);
}
