/*
 * Tests CLocalSettings::init, which reads the 'ui-scale' item of an app-data store into uiScale.
 * Text that CString::getDouble reads whole, as a value from 0.5 to 3.0, is used as it is. A
 * positive value outside that range is held to the nearer end and logged. Missing or unreadable
 * text, zero, negatives and overflowing values give 1.0. An AppDataTree attaches scratch folders
 * to the store.
 */
#include "Core/App/CLocalSettings.h"

#include <gtest/gtest.h>

#include "Core/AppDataTestSupport.h"
#include "Core/LogCapture.h"

using ziq::CLocalSettings;
using ziq::CString;

TEST(CLocalSettings, ScaleFromTheStoredText)
{
    ziqtest::AppDataTree tree;
    ziq::CAppDataLocal store("Quarmel", "Audio Plug-Ins", "Quendralux");
    tree.attach(store);

    struct Case {
        char const* text; // null: no item
        double scale;
    } const cases[] = {
        {nullptr, 1.0},
        {"1.25", 1.25},
        {"1,25", 1.25},
        {".5", 0.5},
        {"+2", 2.0},
        {"125e-2", 1.25},
        {"0.8", 0.8},
        {"0,5", 0.5},
        {"3", 3.0},
        // Past what the settings' selector stores: held to it.
        {"16", 3.0},
        {"1.5E+1", 3.0},
        {"3.01", 3.0},
        {"16.5", 3.0},
        {"1e300", 3.0},
        {"0,25", 0.5},
        {"0.49", 0.5},
        {"1.5E-1", 0.5},
        // Not a number.
        {"1.", 1.0},
        {"1.2.3", 1.0},
        {" 1.25", 1.0},
        {"1.25 ", 1.0},
        {"1.25x", 1.0},
        {"e2", 1.0},
        {"1e", 1.0},
        {"--1", 1.0},
        {"-", 1.0},
        {"", 1.0},
        // Numbers, but no scale at all.
        {"-.5", 1.0},
        {"0", 1.0},
        {"-2", 1.0},
        {"1e999", 1.0},
    };
    for (auto const& c : cases) {
        // Only the first case has no item. It runs before anything is stored, since later cases
        // overwrite the same item.
        if (c.text) {
            ASSERT_TRUE(store.setString("ui-scale", c.text, nullptr));
        }
        CLocalSettings settings;
        // uiScale stays 0.0 until init runs.
        EXPECT_EQ(settings.uiScale, 0.0);
        settings.init(store);
        EXPECT_DOUBLE_EQ(settings.uiScale, c.scale) << (c.text ? c.text : "(none)");
    }

    // What was held, and why, in the log.
    {
        ziq::test::RecordingConsole console;
        ASSERT_TRUE(store.setString("ui-scale", "16", nullptr));
        CLocalSettings settings;
        settings.init(store);
        ASSERT_EQ(console.lines.size(), 1u);
        // The log line names the stored text, the range and the value used.
        EXPECT_NE(console.lines[0].find("Stored ui-scale '16' is outside 0.5 to 3.0; using 3.0"), std::string::npos)
            << console.lines[0];
    }

    // Stored data that holds no stream string.
    ASSERT_TRUE(store.setData("ui-scale", ziqtest::bytesOf("\x01"), nullptr, ziq::BlockIdString));
    CLocalSettings settings;
    settings.init(store);
    EXPECT_EQ(settings.uiScale, 1.0);
}

TEST(CLocalSettings, ReadingKeepsTheNumberReadersValues)
{
    // The decimal reading itself, inside the usable range and outside it.
    struct Case {
        char const* text;
        double value;
        bool ok;
    } const cases[] = {
        {"1,25", 1.25, true},   {".5", 0.5, true},      {"-.5", -0.5, true}, {"+2", 2.0, true},
        {"125e-2", 1.25, true}, {"1.5E+1", 15.0, true}, {"0", 0.0, true},    {"-2", -2.0, true},
        {"1.", 0, false},       {"1e", 0, false},       {"--1", 0, false},   {"", 0, false},
    };
    for (auto const& c : cases) {
        // ok starts opposite to the expected answer, so the check shows that getDouble wrote it.
        bool ok = !c.ok;
        // The "1,25" case reads as 1.25, so ',' is accepted as the decimal mark.
        double value = CString(c.text).getDouble(0.0, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

TEST(CLocalSettings, InitReadsTheProcessLocalStore)
{
    {
        ziqtest::AppDataTree tree;
        // The scratch tree is attached to the process-wide AppDataLocal, so the item lands in the
        // user folder the tree provides.
        tree.attach(ziq::AppDataLocal);
        ASSERT_TRUE(ziq::AppDataLocal.setString("ui-scale", "1.25", nullptr));
        EXPECT_TRUE(std::filesystem::exists(tree.user("Quarmel/Audio Plug-Ins/Quendralux/ui-scale")));
        CLocalSettings settings;
        // init() without an argument reads that process-wide store.
        settings.init();
        EXPECT_EQ(settings.uiScale, 1.25);
    }
    // The process store forgets the scratch folders and what it cached there.
    ziq::AppDataLocal.setLocalDomainFolder("/etc/xdg");
    ziq::AppDataLocal.assignBaseFolder();
}
