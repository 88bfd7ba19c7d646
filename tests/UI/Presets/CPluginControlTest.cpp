// The plug-in command object without a registry or a client: it listens to
// nothing and its commands send nothing and succeed.
#include <gtest/gtest.h>

#include "Core/ObjectTestSupport.h"
#include "UI/Presets/CPluginControl.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class PluginControl : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CPluginControl::Tag, &CPluginControl::create, &CPluginControl::registerHandlers);
    }
};

TEST_F(PluginControl, WithoutRegistryOrClientTheCommandsDoNothingAndSucceed)
{
    struct Case {
        char const* name;
        char const* client;
        char const* registry;
    };
    CObject* holder = makeRoot();
    for (Case c : {Case{"no-registry", "missing", ""}, Case{"no-client", "missing", "plugin.param-registry"}}) {
        SCOPED_TRACE(c.name);
        CObject* o = add(holder, c.name, CPluginControl::Tag);
        ASSERT_EQ(o->setAttribute("interface-client", c.client, false), 0);
        ASSERT_EQ(o->setAttribute("param-registry", c.registry, false), 0);
        ASSERT_EQ(o->init(), 0);
        ASSERT_EQ(o->initAttrs(), 0);
        ASSERT_EQ(o->initChilds(), 0);
        auto* control = static_cast<CPluginControl*>(o);
        EXPECT_EQ(control->registryListenerId, -1);
        EXPECT_EQ(o->runEvent(CString("on-ab")), 0);
        EXPECT_EQ(o->runEvent(CString("on-copy")), 0);
        o->releaseBridges();
    }
}

} // namespace
