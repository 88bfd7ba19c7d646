// The registry bookkeeping the preset windows, lists, selectors and the
// plug-in control share: one listen, one unlisten, the names kept.
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "Core/LogCapture.h"
#include "Other/Interface/CParamInterfaceRegistryFollower.h"

using namespace ziq;
using namespace ziqtest;

namespace {

struct RegistryFollowerUnderTest : CParamInterfaceRegistryFollower {
    int changes = 0;
    void onRegistryNamesChange() override { ++changes; }
};

} // namespace

TEST(ParamInterfaceRegistryFollower, ListensOnceAndStopsOnce)
{
    ziq::test::RecordingConsole console;
    RecordingClientConnector connector;
    CParamInterfaceClient client;
    connector.clientId = 1;
    client.clientId = 1;
    client.clientConnector = &connector;
    RegistryFollowerUnderTest f;
    CString const registry("plugin.param-registry");

    // No registry named: nothing sent, nothing said.
    f.followRegistry(&client, CString(), CString("ui.w"), CString("ui.client"), "nothing follows.");
    // No client: said once under the owner's name, unless told to keep quiet.
    f.followRegistry(nullptr, registry, CString("ui.w"), CString("ui.client"), "the window follows no registry.");
    f.followRegistry(nullptr, registry, CString("ui.w"), CString("ui.client"), nullptr);
    EXPECT_EQ(f.registryListenerId, -1);
    EXPECT_TRUE(connector.sent.empty());
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("No interface client 'ui.client': the window follows no registry."),
              std::string::npos);
    EXPECT_EQ(f.listeningClient(&client), nullptr);

    f.followRegistry(&client, registry, CString("ui.w"), CString("ui.client"), nullptr);
    EXPECT_NE(f.registryListenerId, -1);
    EXPECT_EQ(f.listeningClient(&client), &client);
    size_t const listened = connector.sent.size();
    EXPECT_EQ(listened, 1u);

    f.unfollowRegistry(&client);
    EXPECT_EQ(f.registryListenerId, -1);
    size_t const stopped = connector.sent.size();
    EXPECT_EQ(stopped, listened + 1);
    // A second release sends nothing again.
    f.unfollowRegistry(&client);
    EXPECT_EQ(connector.sent.size(), stopped);
    client.clientConnector = nullptr;
}

TEST(ParamInterfaceRegistryFollower, KeepsEachBanksNamesAndTheSessionsProgram)
{
    RegistryFollowerUnderTest f;
    CStructArray<CString, 32> factory, session;
    factory.add() = CString("25r3:Hall");
    factory.add() = CString("25r3:Room");
    session.add() = CString("25r3:Mine");
    f.onRegistryChange(true, CString("25r3"), factory, 7);
    EXPECT_EQ(f.factoryPresetNames.getItemCount(), 2);
    EXPECT_EQ(f.currentProgram, -1); // the factory bank has no current program
    f.onRegistryChange(false, CString("25r3"), session, 0);
    EXPECT_EQ(f.sessionProgramNames.getItemCount(), 1);
    EXPECT_EQ(f.factoryPresetNames.getItemCount(), 2);
    EXPECT_EQ(f.currentProgram, 0);
    EXPECT_EQ(f.registryId, CString("25r3"));
    EXPECT_EQ(f.changes, 2);
}
