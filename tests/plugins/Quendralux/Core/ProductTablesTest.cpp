// The product's class and resource tables, generated from
// Sources/plugins/Quendralux/ModuleTables.list into this program.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Core/App/CApplication.h"
#include "Core/LogCapture.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CObjectCreate.h"
#include "Core/Streams/CResourceReader.h"
#include "UI/Windows/CStdEventBridge.h"
#include "UI/Windows/CURLOpener.h"

using namespace ziq;

// The creator table is checked first, then an application is started from it after its classes
// were removed, so init must register every row itself.
TEST(ProductTables, EveryTaggedClassIsRegisteredAndTheSharedTreeIsBuilt)
{
    std::vector<std::string> tags;
    // The table ends at the first row with a null create pointer; the tags are copied out so they
    // outlive the erasures below.
    for (auto const* row = CApplication::Creators; row->create; ++row)
        tags.emplace_back(row->tag);
    ASSERT_FALSE(tags.empty());
    // A strict comparison requires the tags to be sorted and free of duplicates, e.g.
    // "audio:cvt-enum" must come before "audio:cvt-gain".
    for (size_t i = 1; i < tags.size(); ++i)
        EXPECT_LT(tags[i - 1], tags[i]);
    for (char const* tag :
         {"audio:audio-env", "audio:cvt-gain", "audio:cvt-enum", "audio:param", "audio:process-def",
          "audio:process-link", "audio:modQXReverb", "audio:param-registry", "core:object", "core:timer",
          "core:shared-attribute", "core:attr-doubler", "ui:ui-event-bridge", "ui:url-opener"})
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;

    // Erasing the tags and dropping the shared object makes init register each class and build the
    // shared tree afresh instead of finding earlier ones.
    for (auto const& tag : tags)
        CObject::Creators.erase(CString(tag.c_str()));
    CObject::SharedObject.reset(nullptr);
    // This is the baseline for the check at 51: each row must add exactly one handler table, e.g.
    // 14 before with 20 rows gives 34 after.
    int const tables = CApplication::ObjectHandlers.getItemCount();
    // Recording starts here, so the first line recorded must be init's start message.
    test::RecordingConsole console;
    CApplication app;
    ASSERT_EQ(app.init(CApplication::Creators, CApplication::Resources), 0);
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines[0], "Initializing application...");
    // Every node of the document has its class: nothing else is reported.
    for (size_t i = 1; i < console.lines.size(); ++i)
        ADD_FAILURE() << console.lines[i];
    EXPECT_EQ(CApplication::ObjectHandlers.getItemCount(), tables + static_cast<int>(tags.size()));
    EXPECT_NE(CResourceReader::MemoryResList.findNode(CString("SharedData.xml")), nullptr);

    // The creator entries left by init must carry the event handlers of their classes.
    auto const& bridge = CObject::Creators.findNode(CStdEventBridge::Tag)->value;
    EXPECT_NE(bridge.getHandlers()->eventHandlers.findNode("release-child-bridged"), nullptr);
    auto const& opener = CObject::Creators.findNode(CURLOpener::Tag)->value;
    EXPECT_NE(opener.getHandlers()->eventHandlers.findNode("open-url"), nullptr);
    EXPECT_NE(opener.getHandlers()->eventHandlers.findNode("release-child-bridged"), nullptr);

    CObject* shared = CObject::SharedObject;
    ASSERT_NE(shared, nullptr);
    cptr<CAudioParamConverterGain*> gain;
    // A zero result means the path resolved into the typed pointer.
    EXPECT_EQ(shared->findObjectChecked(gain, "shared::audio.paramcvt.gain"), 0);
    cptr<CObject*> project;
    ASSERT_EQ(shared->findObjectChecked(project, "shared::project"), 0);
    // The shared tree is dropped again, leaving no shared object for the tests that follow.
    CObject::SharedObject.reset(nullptr);
}

TEST(ProductTables, ResourceRowsCarryTheStoredCounts)
{
    // Registration takes the rows' sizes without reading the stored bytes.
    int rows = 0;
    for (auto const* row = CApplication::Resources; row->data; ++row, ++rows) {
        unsigned char const* p = row->data;
        // The first four stored bytes are read little-endian, e.g. 10 02 00 00 gives 0x210 = 528;
        // the fourth byte is widened to unsigned before its shift.
        EXPECT_EQ(row->size, static_cast<int>(p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24))) << row->name;
    }
    // Zero rows would mean the table holds only its terminating row.
    EXPECT_GT(rows, 0);
}

#ifdef ZIQ_PRODUCT_SOURCE_DIR
// A tag the tables lack still loads (as a plain object, with a log line), so
// the windows that use it look right only where some other code registered
// the class first.
TEST(ProductTables, EveryTagOfTheDocumentsIsAClassOrATemplate)
{
    std::set<std::string> known;
    for (auto const* row = CApplication::Creators; row->create; ++row)
        known.emplace(row->tag);
    // A tag is a lowercase prefix, a colon and a name of letters, digits or hyphens; closing tags
    // start with "</" and never match.
    std::regex const tagOf("<([a-z]+:[A-Za-z0-9-]+)");
    std::regex const templateOf("<template name=\"([^\"]+)\"");
    for (char const* name : {"SharedData.xml", "UserInterface.xml"}) {
        std::ifstream file(std::string(ZIQ_PRODUCT_SOURCE_DIR) + "/" + name);
        ASSERT_TRUE(file) << name;
        std::stringstream text;
        text << file.rdbuf();
        // Comments are cut first, so tags in commented-out markup are not counted; [^] also
        // matches newlines, and the lazy quantifier stops at the first "-->".
        std::string const xml = std::regex_replace(text.str(), std::regex("<!--[^]*?-->"), "");
        // The known set is shared across both files, so the second file may use templates the
        // first one defines.
        for (std::sregex_iterator it(xml.begin(), xml.end(), templateOf), end; it != end; ++it)
            known.insert((*it)[1]);
        // A set reports each unknown tag once per file, however often it appears.
        std::set<std::string> missing;
        for (std::sregex_iterator it(xml.begin(), xml.end(), tagOf), end; it != end; ++it)
            if (!known.count((*it)[1]))
                missing.insert((*it)[1]);
        for (auto const& tag : missing)
            ADD_FAILURE() << name << ": \"" << tag << "\" is neither a class of the tables nor a template";
    }
}
#endif
