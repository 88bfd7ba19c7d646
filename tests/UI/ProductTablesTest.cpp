// The product's class and resource tables, generated from
// Sources/plugins/Quendralux/ModuleTables.list into this program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CApplication.h"
#include "Core/LogCapture.h"
#include "Core/ObjectTestSupport.h"
#include "UI/CStdEventBridge.h"

using namespace ziq;

TEST(ProductTables, EveryTaggedClassIsRegisteredWithItsOwnTable)
{
    std::vector<std::string> tags;
    // The Creators table ends at the first row whose create is null.
    for (auto const* row = CApplication::Creators; row->create; ++row)
        tags.emplace_back(row->tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"core:attr-doubler", "core:object", "core:shared-attribute", "core:timer",
                                             "ui:ui-event-bridge"}));
    // The first resource row already carries no data.
    EXPECT_EQ(CApplication::Resources[0].data, nullptr);

    // Removing the tags from the global creator map means init has to register them again from the
    // tables.
    for (auto const& tag : tags)
        CObject::Creators.erase(CString(tag.c_str()));
    // The number of handler tables that exist before init.
    int const tables = CApplication::ObjectHandlers.getItemCount();
    test::RecordingConsole console;
    CApplication app;
    ASSERT_EQ(app.init(CApplication::Creators, CApplication::Resources), 0);
    // The shared document is not embedded yet: logged, and start-up goes on.
    ASSERT_GE(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0], "Initializing application...");
    EXPECT_EQ(console.lines[1], "Definition document 'SharedData.xml' is not an embedded resource.");
    CObject::SharedObject.reset(nullptr);

    // init adds one handler table per tagged row, in row order, so the bridge, the fifth row, gets
    // index tables + 4.
    EXPECT_EQ(CApplication::ObjectHandlers.getItemCount(), tables + 5);
    auto const& bridge = CObject::Creators.findNode(CStdEventBridge::Tag)->value;
    EXPECT_EQ(bridge.handlers, &CApplication::ObjectHandlers[tables + 4]);
    EXPECT_NE(bridge.handlers->eventHandlers.findNode("release-child-bridged"), nullptr);
    // The creator builds a real CStdEventBridge, which the test owns and deletes.
    CObject* made = bridge.create();
    EXPECT_NE(dynamic_cast<CStdEventBridge*>(made), nullptr);
    delete made;
}
