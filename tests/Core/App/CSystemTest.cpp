/*
 * Checks the process-wide parts of CSystem. These are the identity values set before any test
 * runs, UUID parsing, and conversion between platform bytes and CString. They also include boxes
 * written to a captured console, and how the module file, its bundle and its folder are found.
 * ModuleNameTest saves AppModuleName and AppModulePath, clears both before each test and restores
 * them afterwards. initModuleName keeps the first folder it sets, so state left by one test would
 * otherwise change the next.
 */
#include "Core/App/CSystem.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "Core/LogCapture.h"
#include "Core/StringTestSupport.h"

using namespace ziq;
using ziqtest::narrow;

namespace {

// Keeps the module identity of the process as it was.
class ModuleNameTest : public testing::Test {
protected:
    CString savedName, savedPath;

    void SetUp() override
    {
        savedName = CSystem::AppModuleName;
        savedPath = CSystem::AppModulePath;
        CSystem::AppModuleName = CString::EmptyString;
        CSystem::AppModulePath = CString::EmptyString;
    }
    void TearDown() override
    {
        CSystem::AppModuleName = savedName;
        CSystem::AppModulePath = savedPath;
    }
};

} // namespace

TEST(CSystem, IdentityIsSetAtLoad)
{
    // These identity values are expected to be in place at load, before any test code runs.
    EXPECT_EQ(CSystem::AppVendor, "Quarmel");
    EXPECT_EQ(CSystem::AppGroup, "Audio Plug-Ins");
    EXPECT_EQ(CSystem::AppName, "Quendralux");
    EXPECT_EQ(CSystem::AppFormat, "VST3");
    EXPECT_TRUE(CSystem::IsErrorWindowEnabled);
    EXPECT_GE(CSystem::getProcessorCount(), 1);
}

TEST(CSystem, ConvertStringToUUID)
{
    struct Case {
        char const* text;
        bool ok;
        unsigned char bytes[16];
    };
    // A hex pair becomes one byte, in either case, and any character may stand at the four
    // separator positions. Text after the 36 characters is ignored. Output is cleared first, then
    // filled until a bad digit, so in the last case byte 15 keeps the high nibble of "fG" with a
    // zero low nibble.
    Case const cases[] = {
        {"00112233-4455-6677-8899-aabbccddeeff",
         true,
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        {"00112233-4455-6677-8899-AABBCCDDEEFF",
         true,
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        {"0f1E2d3C-4b5A-6978-8796-A5b4C3d2E1f0 and more",
         true, // any separator; tail ignored
         {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}},
        {"00112233x4455y6677z8899_aabbccddeeff",
         true,
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        {"00112233-4455-6677-8899-aabbccddeef", false, {}}, // 35 characters
        {"{00112233-4455-6677-8899-aabbccddeeff}", false, {}},
        {"01234567-g455-6677-8899-aabbccddeeff", false, {0x01, 0x23, 0x45, 0x67}}, // bad digit at 9
        {"01234567-4455-6677-8899-aabbccddeefG",
         false,
         {0x01, 0x23, 0x45, 0x67, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0}},
    };
    for (Case const& c : cases) {
        unsigned char out[16];
        // The fill value shows which bytes the call overwrote.
        for (auto& b : out)
            b = 0x5A;
        EXPECT_EQ(CSystem::convertStringToUUID(c.text, out), c.ok) << c.text;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[i], c.bytes[i]) << c.text << " byte " << i;
    }

    // A wide character whose low byte is a digit is not a digit.
    CString wide("0011223");
    // The low byte of 0x130 is 0x30, the code of '0', yet the whole character must be rejected.
    wide += 0x130;
    wide.append("-4455-6677-8899-aabbccddeeff");
    unsigned char out[16];
    EXPECT_FALSE(CSystem::convertStringToUUID(wide, out));
}

TEST(CSystem, PlatformStringsAreUtf8)
{
    CString plain = CSystem::convertPlatformString("/usr/lib/vst3");
    // Plain ASCII stays a narrow string.
    EXPECT_FALSE(plain.isWide());
    EXPECT_EQ(plain, "/usr/lib/vst3");

    CString latin = CSystem::convertPlatformString("Gr\xC3\xBC\xC3\x9F"
                                                   "e");
    // Two two-byte sequences each decode to one character, so seven bytes give a length of 5.
    EXPECT_EQ(latin.getLength(), 5);
    EXPECT_EQ(latin[2], 0xFCu);

    CString smile = CSystem::convertPlatformString("a\xE2\x98\xBA");
    // A three-byte sequence decodes above 0xFF, so the string becomes wide, and converting back
    // gives the same bytes.
    EXPECT_TRUE(smile.isWide());
    EXPECT_EQ(smile[1], 0x263Au);
    auto back = CSystem::convertToPlatformString(smile);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(back.getData())), "a\xE2\x98\xBA");

    EXPECT_TRUE(CSystem::convertPlatformString(nullptr).isEmpty());
}

TEST(CSystem, BoxesAreLoggedAndConfirmationAnswersNo)
{
    // Captures console output while it lives. The confirmation is answered with its second button,
    // and the call returns false.
    test::RecordingConsole console;
    CSystem::showMessage("Title", "Disk full", true);
    CSystem::showMessage("Title", "100% done", false);
    EXPECT_FALSE(CSystem::showConfirmation("Delete", "Delete the preset?", "Delete", "Keep"));
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[0], "Warning: Title: Disk full");
    EXPECT_EQ(console.lines[1], "Message: Title: 100% done");
    EXPECT_EQ(console.lines[2], "Confirmation: Delete: Delete the preset? [Delete / Keep] answered: Keep");
}

TEST_F(ModuleNameTest, InitModuleNameTakesTheFolderOnce)
{
    // An empty name and a name without a slash both leave the folder empty.
    CSystem::initModuleName();
    EXPECT_TRUE(CSystem::AppModulePath.isEmpty());

    CSystem::AppModuleName = "no-slash.vst3";
    CSystem::initModuleName();
    EXPECT_TRUE(CSystem::AppModulePath.isEmpty());

    CSystem::AppModuleName = "/a/b/x.vst3";
    CSystem::initModuleName();
    EXPECT_EQ(narrow(CSystem::AppModulePath), "/a/b/");
    CSystem::AppModuleName = "/c/y.vst3";
    // Once a folder is set, later names do not replace it.
    CSystem::initModuleName();
    EXPECT_EQ(narrow(CSystem::AppModulePath), "/a/b/");
}

TEST(CSystem, BundlePathOfAModuleFile)
{
    struct Case {
        char const* module;
        char const* bundle;
    };
    Case const cases[] = {
        {"/a/b/Quendralux.vst3/Contents/x86_64-linux/Quendralux.so", "/a/b/Quendralux.vst3"},
        {"/Q.vst3/Contents/x86_64-linux/Q.so", "/Q.vst3"},
        {"rel/Q.vst3/Contents/x86_64-linux/Q.so", "rel/Q.vst3"},
        {"/usr/lib/libquendralux.so", "/usr/lib/libquendralux.so"}, // outside a bundle
        {"/a/b/Q/Contents/x86_64-linux/Q.so", "/a/b/Q/Contents/x86_64-linux/Q.so"},
        {"/a/b/.vst3/Contents/x86_64-linux/Q.so", "/a/b/.vst3/Contents/x86_64-linux/Q.so"},
        {"/a/b/Q.vst3/Resources/x86_64-linux/Q.so", "/a/b/Q.vst3/Resources/x86_64-linux/Q.so"},
        {"/Contents/x86_64-linux/Q.so", "/Contents/x86_64-linux/Q.so"},
        {"Q.so", "Q.so"},
        {"", ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(narrow(CSystem::getBundlePath(c.module)), c.bundle) << c.module;
}

TEST_F(ModuleNameTest, ModulePathOfALoadedBundle)
{
    void* handle = dlopen(ZIQ_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    void* symbol = dlsym(handle, "ziqProbeSymbol");
    ASSERT_NE(symbol, nullptr);

    // Maps an address in a loaded module to that module's file; a null address gives an empty
    // string.
    CString module = CSystem::getModulePath(symbol);
    EXPECT_EQ(narrow(module), ZIQ_PROBE_MODULE);
    CSystem::AppModuleName = CSystem::getBundlePath(module);
    CSystem::initModuleName();
    EXPECT_EQ(narrow(CSystem::AppModuleName), ZIQ_PROBE_BUNDLE);
    std::string bundle = ZIQ_PROBE_BUNDLE;
    EXPECT_EQ(narrow(CSystem::AppModulePath), bundle.substr(0, bundle.rfind('/') + 1));
    dlclose(handle);

    EXPECT_TRUE(CSystem::getModulePath(nullptr).isEmpty());
}

TEST_F(ModuleNameTest, OwnModuleOutsideABundleUsesItsOwnFolder)
{
    // These tests are linked into a plain executable, not a bundle.
    CSystem::locateModule();
    // locateModule falls back to the executable's own file, and the module folder is everything up
    // to its last slash.
    std::string name = narrow(CSystem::AppModuleName);
    std::string path = narrow(CSystem::AppModulePath);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.substr(name.rfind('/') + 1), "core_tests");
    EXPECT_EQ(path, name.substr(0, name.rfind('/') + 1));
}
