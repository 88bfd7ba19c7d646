#include "UI/Params/CUIParamUpdateHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/DynamicPaletteTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// An owner in registered mode that keeps every change it is given.
class COwner : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "test:ui-param-owner";
    static CObject* create() { return new COwner; }

    std::vector<std::string> changes;
    int first = -1, second = -1, twin = -1;

    long init() override
    {
        if (long code = CObject::init())
            return code;
        first = registerUIParam(".ui-param-a", true);
        second = registerUIParam(".ui-param-b", true);
        twin = registerUIParam(".ui-param-a", false);
        return 0;
    }
    long handleUIParam(CUIParamChangeData const& c) override
    {
        changes.push_back(std::to_string(c.id) + ":" + std::to_string(c.offset) + "+" + std::to_string(c.count));
        return 0;
    }
};

class UIParamOwner : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(COwner::Tag, &COwner::create, &CObject::registerHandlers);
        ensureClass(CTestUIParam::Tag, &CTestUIParam::create, &CObject::registerHandlers);
        owner = static_cast<COwner*>(build(makeRoot(), "owner", COwner::Tag));
    }
    CTestUIParam* param(char const* name, bool active)
    {
        auto* p = static_cast<CTestUIParam*>(add(owner, name, CTestUIParam::Tag));
        p->sourceActive = active;
        EXPECT_EQ(p->init(), 0);
        return p;
    }

    COwner* owner = nullptr;
};

TEST_F(UIParamOwner, ChangesArriveOnlyWhileEveryRequiredParameterIsActive)
{
    EXPECT_TRUE(owner->isRegisteredMode);
    EXPECT_EQ(std::vector<int>({owner->first, owner->second, owner->twin}), std::vector<int>({0, 1, 2}));
    CTestUIParam* a = param("ui-param-a", true);
    EXPECT_FALSE(owner->isParamsActive);  // b is missing
    EXPECT_EQ(a->changed(0, 0), 0);
    EXPECT_TRUE(owner->changes.empty());

    CTestUIParam* b = param("ui-param-b", false);
    EXPECT_FALSE(owner->isParamsActive);  // b is inactive
    b->sourceActive = true;
    EXPECT_TRUE(b->checkActiveState());
    EXPECT_TRUE(owner->isParamsActive);

    // Two declarations of one name: only the first is bound.
    EXPECT_EQ(owner->getDeclaredParam(owner->first), a);
    EXPECT_EQ(owner->getDeclaredParam(owner->twin), nullptr);
    EXPECT_EQ(a->changed(2, 3), 0);
    EXPECT_EQ(b->changed(0, 0), 0);
    // A parameter nobody declared registers and is never delivered.
    CTestUIParam* stray = param("ui-param-c", true);
    EXPECT_EQ(stray->changed(0, 1), 0);
    EXPECT_EQ(owner->changes, (std::vector<std::string>{"0:2+3", "1:0+0"}));
}

} // namespace
