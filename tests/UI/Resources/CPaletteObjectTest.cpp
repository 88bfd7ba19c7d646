/*
 * Tests palette objects that load a palette from their "file" attribute, either the embedded one
 * registered under a product resource name or files written to a temporary directory. A replaced
 * palette stays held, so colours taken from it stay valid. Failed loads keep the current palette
 * and report errors naming the object and its class. Objects made while no shared tree exists are
 * read-only and ignore "file". Under a start-up scope the read waits for the first use, and a
 * failure is logged once.
 */
#include "UI/Resources/CPaletteObject.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/App/CDeferredLoad.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/LogCapture.h"
#include "Core/FileTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Other/Graphics/GraphicsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

constexpr char const* EmbeddedRed = "../../../Gfx/Palettes/Red.pal";

// An embedded palette under the product's resource name, registered once for
// the test run; its bytes live as long as the program.
void registerEmbeddedRed()
{
    // The resource bytes are a u32 length followed by the content, kept in a static so the
    // registered pointer stays valid.
    static std::string const stored = [] {
        std::string content = samplePaletteBytes();
        return LEBytes().u32(content.size()).s + content;
    }();
    // The row list ends with a null pair.
    static CResourceReader::CResourceRow const rows[] = {
        {reinterpret_cast<unsigned char const*>(stored.data()), EmbeddedRed},
        {nullptr, nullptr},
    };
    // A function-local static, so registration runs on the first call only, whichever test makes
    // it.
    static bool const done = (CResourceReader::registerResources(rows), true);
    (void)done;
}

std::string joined(std::vector<std::string> const& lines)
{
    std::string all;
    // Each line ends with a newline, so one search can match text on any line.
    for (auto const& l : lines)
        all += l + "\n";
    return all;
}

class PaletteObject : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CPaletteObject::Tag, &CPaletteObject::create, &CPaletteObject::registerHandlers);
        registerEmbeddedRed();
        pal = add(shared, "pal");
    }

    CPaletteObject* makePalette(char const* name)
    {
        return static_cast<CPaletteObject*>(build(pal, name, CPaletteObject::Tag));
    }

    // A palette file with one colour "Only" besides "Default".
    std::string writeOtherPalette(char const* fileName, int version = 1)
    {
        std::string path = dir.path(fileName);
        // The version, a count of 2, then the two named colours and a final zero word.
        writeFile(path, LEBytes()
                            .u32(version)
                            .u32(2)
                            .str("Default")
                            .flatColor(1.0, 50, 50, 50)
                            .str("Only")
                            .flatColor(1.0, 1, 2, 3)
                            .u32(0)
                            .s);
        return path;
    }

    CObject* pal = nullptr;
    TempDir dir;
};

TEST_F(PaletteObject, LoadsTheEmbeddedPaletteInPlaceAndEmptyKeepsIt)
{
    CPaletteObject* red = makePalette("Red");
    // Nothing is loaded until "file" is set.
    EXPECT_EQ(red->getPalette(), nullptr);
    ASSERT_EQ(red->setAttribute("file", EmbeddedRed, true), 0);
    CPalette* loaded = red->getPalette();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getColors().getItemCount(), 19);
    // The embedded palette is used in place: its colour ramps are not owned, unlike those read
    // from a file.
    EXPECT_FALSE(loaded->findColor("Knob", 0.0)->ownsRamp());
    EXPECT_EQ(CObject::SharedObject->findObjectInternal("pal.Red"), red);

    ASSERT_EQ(red->setAttribute("file", "", true), 0);
    EXPECT_EQ(red->getPalette(), loaded);
}

TEST_F(PaletteObject, FailedLoadsKeepThePaletteAndNameTheObject)
{
    CPaletteObject* p = makePalette("Default");
    ASSERT_EQ(p->setAttribute("file", EmbeddedRed, true), 0);
    CPalette* loaded = p->getPalette();
    std::string const version2 = writeOtherPalette("v2.pal", 2);
    std::string const cut = dir.path("cut.pal");
    // The file claims five colours but holds only the first name, so reading stops short.
    writeFile(cut, LEBytes().u32(1).u32(5).str("Default").s);

    struct Case {
        std::string file;
        char const* message;
    };
    Case const cases[] = {
        {dir.path("missing.pal"), "Unable to open file"},
        {version2, "Unsupported data set version 2."},
        {cut, "Unable to read from file"},
    };
    for (auto const& c : cases) {
        long code = p->setAttribute("file", CString(c.file.c_str()), true);
        auto lines = errorLines(code);
        ASSERT_FALSE(lines.empty()) << c.file;
        // rfind at 0 tests that the first line starts with the message.
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];
        EXPECT_NE(joined(lines).find("// pal.Default"), std::string::npos) << joined(lines);
        EXPECT_NE(joined(lines).find("CPaletteObject"), std::string::npos) << joined(lines);
        EXPECT_EQ(p->getPalette(), loaded) << c.file;
    }
    // Only the palette first loaded is held; the failed loads add none.
    EXPECT_EQ(p->getHeldPaletteCount(), 1);
}

TEST_F(PaletteObject, ReadOnlyObjectIgnoresFile)
{
    // Objects finished before a shared tree exists are read-only.
    CObject* keep = CObject::SharedObject.detach();
    CPaletteObject* p = makePalette("Frozen");
    // Restored at once so the rest of the test runs with the shared tree.
    CObject::SharedObject = keep;
    ASSERT_TRUE(p->isReadOnly());

    // Both the handler path and a direct attrFile call return success, yet neither loads anything.
    EXPECT_EQ(p->setAttribute("file", EmbeddedRed, true), 0);
    CAttribute direct;
    direct = EmbeddedRed;
    EXPECT_EQ(p->attrFile(direct), 0);
    EXPECT_EQ(p->getPalette(), nullptr);
}

// Views keep the palette and colours they took; a later "file" must not
// free them (the sanitizer build reports any use after free).
TEST_F(PaletteObject, ReplacedPaletteStaysAliveUntilRelease)
{
    CPaletteObject* p = makePalette("Green");
    ASSERT_EQ(p->setAttribute("file", EmbeddedRed, true), 0);
    CPalette* first = p->getPalette();
    // A pointer into the first palette, read again after that palette has been replaced.
    CColor const* knob = first->findColor("Knob", 0.0);

    ASSERT_EQ(p->setAttribute("file", CString(writeOtherPalette("other.pal").c_str()), true), 0);
    CPalette* second = p->getPalette();
    ASSERT_NE(second, first);
    EXPECT_EQ(shadeOf(*second->findColor("Only", 0.0), 0), Shade(1, 2, 3));
    EXPECT_TRUE(second->findColor("Only", 0.0)->ownsRamp()); // read from a file
    EXPECT_EQ(p->getHeldPaletteCount(), 2);
    // The earlier colour still gives its red shade at 255, and the first palette keeps all 19
    // colours.
    EXPECT_EQ(shadeOf(*knob, 255), Shade(255, 0, 0));
    EXPECT_EQ(first->getColors().getItemCount(), 19);
}

// At the start-up a palette is read at its first use, from the file as it is
// then; one that cannot be read is logged once, naming the object. A file
// set later first loads the one noted, as loading both at once would have.
TEST_F(PaletteObject, StartUpFilesAreReadAtFirstUse)
{
    // Records console output so the logged failure can be checked.
    ziq::test::RecordingConsole console;
    CPaletteObject* late = makePalette("Late");
    CPaletteObject* missing = makePalette("Missing");
    CPaletteObject* replaced = makePalette("Replaced");
    std::string const later = dir.path("later.pal");
    {
        CDeferredLoad::CScope startUp;
        ASSERT_EQ(late->setAttribute("file", CString(later.c_str()), true), 0); // not written yet
        ASSERT_EQ(missing->setAttribute("file", CString(dir.path("missing.pal").c_str()), true), 0);
        ASSERT_EQ(replaced->setAttribute("file", EmbeddedRed, true), 0);
    }
    writeOtherPalette("later.pal");

    // The first getPalette reads the file, which was written after the scope ended.
    ASSERT_NE(late->getPalette(), nullptr);
    EXPECT_EQ(shadeOf(*late->getPalette()->findColor("Only", 0.0), 0), Shade(1, 2, 3));
    EXPECT_EQ(late->getHeldPaletteCount(), 1);
    EXPECT_TRUE(console.lines.empty());

    EXPECT_EQ(missing->getPalette(), nullptr);
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines[0].rfind("Unable to open file", 0), 0u) << console.lines[0];
    EXPECT_NE(joined(console.lines).find("pal.Missing"), std::string::npos) << joined(console.lines);
    console.lines.clear();
    // Asking again logs nothing, because the failure is reported once.
    EXPECT_EQ(missing->getHeldPaletteCount(), 0);
    EXPECT_TRUE(console.lines.empty());

    ASSERT_EQ(replaced->setAttribute("file", CString(later.c_str()), true), 0);
    // Two held palettes: the embedded Red noted in the scope, loaded first, and then the later
    // file.
    EXPECT_EQ(replaced->getHeldPaletteCount(), 2);
    EXPECT_EQ(replaced->getPalette()->getColors().getItemCount(), 2); // the later file
}

} // namespace
