/*
 * Tests the dynamic palette, which keeps colour records by name and answers lookups with gradient
 * steps, hover ramps and copied colours. It also exports editable colours to a UI parameter,
 * applies edited elements back from it, and stores its records in a local cache item. The fixture
 * starts a palette with beginPalette, adds a parameter and colours, and completes it with
 * finishPalette. Only after completion are changes announced and the cache written. parseCache
 * reads a payload as a version, a count and that many name/record pairs, and checks that nothing
 * is left over. cacheWith forges payloads with one good record plus any tail, to drive the damaged
 * and unknown-version paths.
 */
#include "UI/Graphics/CDynamicPalette.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/DynamicPaletteTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

struct CacheContent {
    // The value -1 marks fields the parser never filled.
    int version = -1;
    int count = -1;
    std::vector<std::string> names;
};

// Reads a cache payload the way the palette reads it.
CacheContent parseCache(std::string const& payload)
{
    CacheContent out;
    CMemoryReader reader(payload.data(), static_cast<int>(payload.size()));
    // The payload starts with a 32-bit version, then the entry count.
    EXPECT_EQ(reader.readInt32(out.version), 0);
    EXPECT_EQ(reader.readInt32(out.count), 0);
    for (int i = 0; i < out.count; ++i) {
        CString name;
        EXPECT_EQ(reader.readString(name), 0);
        CDynamicColorData record(0, false);
        EXPECT_EQ(record.readFromStream(reader), 0) << toStd(name);
        out.names.push_back(toStd(name));
    }
    long long position = 0, size = 0;
    reader.getPosition(position);
    reader.getSize(size);
    // Every byte has been consumed, so the count matches the records that follow.
    EXPECT_EQ(position, size);
    return out;
}

// A cache payload with one complete record and whatever tail follows.
std::string cacheWith(int version, int count, std::string const& tail = "")
{
    CDynamicColorData record(1, false);
    record.update(0, 0.5, 1, 0xFF0000, 0, -1);
    CWriteSeqBuffer out(1024);
    out.writeString("Knob");
    record.writeToStream(out);
    CDataSet::ByteBuffer bytes;
    out.moveToBuffer(bytes);
    // Version and count are written by hand so that a test can claim any count, even one the bytes
    // do not hold.
    return LEBytes().u32(version).u32(count).s + toString(bytes) + tail;
}

class DynamicPalette : public PaletteFixture {
protected:
    // A recorder that runs "ping" on each of the palette's events of that name.
    void watch(char const* recorder, char const* event)
    {
        CObject* r = build(ui, recorder);
        // Each event of that name on the palette calls the recorder's ping, which shows in calls()
        // as "ui.<recorder>:ping".
        r->listenObject(PaletteName, event, "ping");
    }
    int pings(char const* recorder) const
    {
        int n = 0;
        for (auto const& c : calls())
            n += c == std::string("ui.") + recorder + ":ping";
        return n;
    }

    // Places a payload in the item's data block, where the palette looks on its next start.
    void writeCache(std::string const& payload) const { AppDataTree::put(cachePath(), blockOf(payload, BlockIdData)); }

    std::vector<std::pair<std::string, Attrs>> standardColors() const
    {
        // Knob is editable with five steps and hover, Plain is editable with three steps and no
        // hover, and Back is not editable. So two elements are exported.
        Attrs knob = oneTone("ff0000", 5, true, true);
        knob["tone2"] = "0000ff";
        return {{"Knob", knob}, {"Plain", oneTone("00ff00", 3, false, true)}, {"Back", oneTone("202020")}};
    }
};

TEST_F(DynamicPalette, LooksUpGradientsHoverVariantsAndCopies)
{
    auto colors = standardColors();
    colors.push_back({"Copy", {{"copy-color", "ui.palette.Knob"}}});
    fullPalette(colors);
    CDynamicColorData* knob = palette->findColorData("Knob");
    CDynamicColorData* plain = palette->findColorData("Plain");

    struct Case {
        char const* name;
        double pos;
        CColor* want;
    };
    // On five steps, Knob at 0.625 picks step 3, and at 1.2 it falls back to step 0. "_Hover"
    // names give the hover ramp at any position, and a colour without a hover ramp gives its
    // gradient step instead.
    Case const cases[] = {
        {"Knob", 0.625, knob->getRamp(3)},         {"Knob", 1.2, knob->getRamp(0)},
        {"Knob_Hover", 0.0, knob->getHoverRamp()}, {"Knob_Hover", 0.9, knob->getHoverRamp()},
        {"Plain_Hover", 1.0, plain->getRamp(2)}, // no hover ramp: the gradient
        {"Copy", 1.0, knob->getRamp(4)},           {"Copy_Hover", 0.3, knob->getHoverRamp()},
    };
    for (auto const& c : cases)
        EXPECT_EQ(palette->findColor(c.name, c.pos), c.want) << c.name << " " << c.pos;

    // An unknown name is logged and gets the palette's fallback, a flat grey.
    CColor* missing = palette->findColor("Nope", 0.5);
    EXPECT_EQ(missing, palette->getFallbackColor());
    CColor const grey = assigned(69, 69, 69, 0.5, 1.0, 0.0);
    EXPECT_TRUE(sameRamp(missing, &grey));
    EXPECT_TRUE(logged("Color not found: 'Nope' // ui.palette"));
}

TEST_F(DynamicPalette, GetColorDataReusesMatchingRecordsOnly)
{
    beginPalette();
    // The same name, size and hover flag returns the same record. Changing either the size or the
    // hover flag builds a new record under that name, so only one entry remains.
    CDynamicColorData* a = palette->getColorData("X", 3, true);
    EXPECT_EQ(palette->getColorData("X", 3, true), a);
    CDynamicColorData* b = palette->getColorData("X", 4, true);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->getRampCount(), 4);
    CDynamicColorData* c = palette->getColorData("X", 4, false);
    EXPECT_EQ(c->getHoverRamp(), nullptr);
    EXPECT_EQ(palette->findColorData("X"), c);
    EXPECT_EQ(palette->getColorDataByName().getItemCount(), 1);
}

TEST_F(DynamicPalette, ExportsEditableColoursToElementsInOrderOfFirstExport)
{
    beginPalette();
    addParam();
    color("Bg", oneTone("ff0000", 1, false, true));
    color("Fg", oneTone("00ff00"));
    color("Hi", oneTone("0000ff", 2, false, true));
    // Not complete yet: plain writes, no undo bracket.
    EXPECT_EQ(param->log, (std::vector<std::string>{"set 0 depth 0", "set 1 depth 0"}));
    ASSERT_EQ(param->elements.size(), 2u);
    // An element's text is the name, brightness, contrast, opacity and three tones, with "-" for a
    // tone that is not set.
    EXPECT_EQ(param->elements[0], "Bg 0 0.5 1 ff0000 - -");
    EXPECT_EQ(param->elements[1], "Hi 0 0.5 1 0000ff - -");
    // Fg is not editable, so it gets no element.
    EXPECT_EQ(palette->getElementIndexByName().findNode(CString("Fg")), nullptr);

    ASSERT_EQ(finishPalette(), 0);
    param->log.clear();
    CDynamicColor* hi = static_cast<CDynamicColor*>(palette->findObject(".Hi"));
    ASSERT_NE(hi, nullptr);
    ASSERT_EQ(hi->setAttribute("tone2", "ffffff", true), 0);
    // After completion, an edit wraps its element write in start and finish, which forms the undo
    // bracket.
    EXPECT_EQ(param->log, (std::vector<std::string>{"start 1 -1 null", "set 1 depth 1", "finish"}));
    EXPECT_EQ(param->elements[1], "Hi 0 0.5 1 0000ff ffffff -");
    // A name with no element gets the next free index, here 2.
    EXPECT_EQ(palette->getUIParamElementIndex("New"), 2);
    EXPECT_EQ(palette->getUIParamElementIndex("Bg"), 0);
}

TEST_F(DynamicPalette, ExportsWaitForAnActiveParameter)
{
    beginPalette();
    CTestUIParam* p = addParam(false);
    color("Bg", oneTone("ff0000", 1, false, true));
    EXPECT_TRUE(p->elements.empty());
    // A parameter that is not active gets no elements.
    EXPECT_FALSE(palette->isParamsActive);

    // Without the declared parameter nothing is exported either.
    dropPalette();
    beginPalette();
    ASSERT_EQ(palette->getFullName(), CString("ui.palette"));
    color("Bg", oneTone("ff0000", 1, false, true));
    // A palette without the declared colours parameter exports nothing.
    EXPECT_EQ(palette->getDeclaredParam(palette->getColorsParamId()), nullptr);
    EXPECT_TRUE(palette->getElementIndexByName().isEmpty());
}

TEST_F(DynamicPalette, AppliesChangedElementsBackInOneBatch)
{
    fullPalette(standardColors());
    watch("fromParam", "palette-updated-from-param");
    watch("updated", "dynamic-palette-updated");
    CDynamicColor* knob = static_cast<CDynamicColor*>(palette->findObject(".Knob"));

    struct Case {
        std::string text;
        bool applies;
        char const* brightness = "";
        char const* contrast = "";
        char const* opacity = "";
        char const* tone = "";
        char const* tone2 = "";
        char const* tone3 = "";
    };
    // Six values apply. So does the two-value form, read as tone then contrast. Values that do not
    // parse fall back to 0, 0.5 and 1. Other counts, an empty text or an unknown name change
    // nothing.
    Case const cases[] = {
        {"Knob 2 0.7 0.9 00ff00 0000ff ff0000", true, "2.0000", "0.7000", "0.9000", "00ff00", "0000ff", "ff0000"},
        {"Knob 123456 0.7", true, "0.0000", "0.7000", "1.0000", "123456", "", ""},
        {"Knob x y z 00ff00 - -", true, "0.0000", "0.5000", "1.0000", "00ff00", "", ""},
        {"Knob 1 2 3 4 5", false},
        {"Knob 1 2 3 4 5 6 7 8", false},
        {"Knob 1 0.5 1 ff0000 -", false},
        {"", false},
        {"Unknown 1 0.5 1 ff0000 - -", false},
    };
    for (auto const& c : cases) {
        // The tone is reset each round, so every case starts from a known colour and the element
        // text before the change can be compared.
        ASSERT_EQ(knob->setAttribute("tone", "abcdef", true), 0);
        std::string const before = toStd(CDynamicPalette::buildElementText("Knob", *knob));
        calls().clear();
        param->log.clear();
        param->elements[0] = c.text;
        ASSERT_EQ(param->changed(0, 1), 0) << c.text;
        // The from-param event fires once per batch, whether or not the element applied.
        EXPECT_EQ(pings("fromParam"), 1) << c.text;
        EXPECT_TRUE(param->log.empty()) << c.text; // applying never exports
        if (!c.applies) {
            EXPECT_EQ(toStd(CDynamicPalette::buildElementText("Knob", *knob)), before) << c.text;
            continue;
        }
        EXPECT_EQ(toStd(knob->getStringAttribute("brightness")), c.brightness) << c.text;
        EXPECT_EQ(toStd(knob->getStringAttribute("contrast")), c.contrast) << c.text;
        EXPECT_EQ(toStd(knob->getStringAttribute("opacity")), c.opacity) << c.text;
        EXPECT_EQ(toStd(knob->getStringAttribute("tone")), c.tone) << c.text;
        EXPECT_EQ(toStd(knob->getStringAttribute("tone2")), c.tone2) << c.text;
        EXPECT_EQ(toStd(knob->getStringAttribute("tone3")), c.tone3) << c.text;
        // One recomputation, with every value in place.
        EXPECT_EQ(pings("updated"), 1) << c.text;
        CDynamicColorData* d = palette->findColorData("Knob");
        // Turns the expected hex text into the number the record should hold.
        EXPECT_EQ(d->getTone(), (CString("$") + c.tone).getInt(-1)) << c.text;
        EXPECT_EQ(d->getTone3(), *c.tone3 ? 0xFF0000 : -1) << c.text;
    }
}

TEST_F(DynamicPalette, ElementCountZeroAppliesEveryElementWithinRange)
{
    fullPalette(standardColors());
    ASSERT_EQ(param->elements.size(), 2u);
    param->elements[0] = "Knob 0 0.5 1 111111 - -";
    param->elements[1] = "Plain 0 0.5 1 222222 - -";
    // A count of 0 applies every element from the start index onwards.
    ASSERT_EQ(param->changed(0, 0), 0);
    EXPECT_EQ(palette->findColorData("Knob")->getTone(), 0x111111);
    EXPECT_EQ(palette->findColorData("Plain")->getTone(), 0x222222);

    // A range past the parameter's elements reads only those it has.
    param->elements[1] = "Plain 0 0.5 1 333333 - -";
    // A start or count outside the range is cut down to the elements the parameter has.
    ASSERT_EQ(param->changed(1, 1000), 0);
    ASSERT_EQ(param->changed(-5, 2), 0);
    EXPECT_EQ(palette->findColorData("Plain")->getTone(), 0x333333);
}

// One- and two-tone colours (empty tone2 or tone3) come back from their
// elements, as undo and preset recall need.
TEST_F(DynamicPalette, OneAndTwoToneColoursRoundTripThroughTheirElements)
{
    Attrs two = oneTone("ff0000", 3, false, true);
    two["tone2"] = "0000ff";
    fullPalette({{"One", oneTone("00ff00", 1, false, true)}, {"Two", two}});
    // Tones that are not set are exported as "-".
    ASSERT_EQ(param->elements, (std::vector<std::string>{"One 0 0.5 1 00ff00 - -", "Two 0 0.5 1 ff0000 0000ff -"}));

    param->elements[0] = "One 4 0.5 1 00ff00 - -";
    param->elements[1] = "Two 6 0.5 1 ff0000 0000ff -";
    ASSERT_EQ(param->changed(0, 0), 0);
    for (char const* name : {"One", "Two"}) {
        CDynamicColorData* d = palette->findColorData(name);
        // Brightness 4 and 6 tell the two colours apart after the batch.
        EXPECT_EQ(d->getBrightness(), name[1] == 'n' ? 4.0 : 6.0) << name;
        EXPECT_EQ(d->getTone3(), -1) << name;
    }
    CDynamicColor* one = static_cast<CDynamicColor*>(palette->findObject(".One"));
    // The one-tone colour keeps tone2 empty, which the record holds as 0; tone3 stays -1 for both
    // colours.
    EXPECT_TRUE(one->getStringAttribute("tone2").isEmpty());
    EXPECT_EQ(palette->findColorData("One")->getTone2(), 0);
    EXPECT_EQ(palette->findColorData("Two")->getTone2(), 0x0000FF);
}

TEST_F(DynamicPalette, ChangesBeforeCompletionNeitherStoreNorAnnounce)
{
    watch("updated", "dynamic-palette-updated");
    beginPalette();
    addParam();
    EXPECT_TRUE(palette->isCacheDirtyFlag()); // no item yet
    color("Knob", oneTone("ff0000", 2, false, true));
    EXPECT_EQ(pings("updated"), 0);
    // Before completion nothing is stored and no update event fires, although the element is
    // already exported.
    EXPECT_FALSE(std::filesystem::exists(cachePath()));
    EXPECT_EQ(param->elements.size(), 1u);

    ASSERT_EQ(finishPalette(), 0);
    EXPECT_TRUE(palette->isComplete());
    // Completion writes the cache and clears the dirty flag.
    EXPECT_FALSE(palette->isCacheDirtyFlag());
    ASSERT_TRUE(cachePayload());
    EXPECT_EQ(parseCache(*cachePayload()).names, std::vector<std::string>{"Knob"});

    CDynamicColor* knob = static_cast<CDynamicColor*>(palette->findObject(".Knob"));
    ASSERT_EQ(knob->setAttribute("tone", "00ff00", true), 0);
    EXPECT_EQ(pings("updated"), 1);
}

TEST_F(DynamicPalette, CacheSurvivesASecondPaletteWithOwnedRamps)
{
    fullPalette(standardColors());
    auto const first = cachePayload();
    ASSERT_TRUE(first);
    CacheContent const content = parseCache(*first);
    // Entries come out in name order, not in the order the colours were added.
    EXPECT_EQ(content.version, 1);
    EXPECT_EQ(content.names, (std::vector<std::string>{"Back", "Knob", "Plain"}));
    std::string const fileBefore = readFile(cachePath());

    dropPalette();
    AppDataLocal.assignBaseFolder(); // forget the store's copy: read the file
    beginPalette();
    ASSERT_EQ(initCode, 0);
    EXPECT_FALSE(palette->isCacheDirtyFlag());
    CDynamicColorData* cached = palette->findColorData("Knob");
    ASSERT_NE(cached, nullptr);
    ASSERT_EQ(cached->getRampCount(), 5);
    // The item's buffer is gone: the shades must be the record's own (the
    // sanitizer build reports a read of freed memory).
    unsigned sum = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(cached->getRamp(i)->ownsRamp());
        unsigned char const* ramp = cached->getRamp(i)->getRamp();
        // A non-zero sum shows the shades were read from memory the record still holds.
        sum = std::accumulate(ramp, ramp + CColor::RampBytes, sum);
    }
    EXPECT_GT(sum, 0u);

    addParam();
    for (auto const& [n, a] : standardColors())
        color(n, a);
    // Same parameters: the cached records serve without computing.
    EXPECT_EQ(palette->findColorData("Knob"), cached);
    for (auto const& e : palette->events)
        EXPECT_EQ(e.wasChanged, 0) << e.name;
    ASSERT_EQ(finishPalette(), 0);
    EXPECT_FALSE(palette->isCacheDirtyFlag());
    // Nothing changed, so the file is left exactly as it was.
    EXPECT_EQ(readFile(cachePath()), fileBefore);
}

TEST_F(DynamicPalette, UnknownVersionOrNoEntriesLoadNothingAndStayClean)
{
    // Version 2 is unknown, and a count of zero holds nothing. Both load no records yet leave the
    // palette clean.
    for (auto const& payload : {cacheWith(2, 1), cacheWith(1, 0)}) {
        writeCache(payload);
        AppDataLocal.assignBaseFolder();
        beginPalette();
        ASSERT_EQ(initCode, 0);
        EXPECT_FALSE(palette->isCacheDirtyFlag());
        EXPECT_TRUE(palette->getColorDataByName().isEmpty());
        // Every colour computes afresh at start, so the item is replaced.
        addParam();
        color("Knob", oneTone("ff0000"));
        ASSERT_EQ(finishPalette(), 0);
        CacheContent const now = parseCache(*cachePayload());
        EXPECT_EQ(now.version, 1);
        EXPECT_EQ(now.names, std::vector<std::string>{"Knob"});
        dropPalette();
    }
}

TEST_F(DynamicPalette, DamagedCacheIsDiscardedAndRebuilt)
{
    // cut ends inside the second record's header; badCount gives the second record a negative ramp
    // count.
    std::string const cut = cacheWith(1, 2, LEBytes().str("Plain").f64(0).s);
    std::string const badCount =
        cacheWith(1, 2, LEBytes().str("Plain").f64(0).f64(0.5).f64(1).u32(0).u32(0).u32(0).u32(0xFFFFFFF0).s);
    for (auto const& payload : {cut, badCount}) {
        writeCache(payload);
        AppDataLocal.assignBaseFolder();
        data.log.lines.clear();
        beginPalette();
        EXPECT_EQ(initCode, 0);
        EXPECT_TRUE(logged("Palette cache 'ui-palette-cache' is damaged and is rebuilt. // ui.palette"));
        EXPECT_TRUE(palette->getColorDataByName().isEmpty()); // nothing half loaded
        EXPECT_TRUE(palette->isCacheDirtyFlag());
        addParam();
        color("Knob", oneTone("ff0000"));
        ASSERT_EQ(finishPalette(), 0);
        EXPECT_EQ(parseCache(*cachePayload()).names, std::vector<std::string>{"Knob"});
        dropPalette();
    }
}

TEST_F(DynamicPalette, FailedStoreIsReportedAndRetried)
{
    // A folder in the item's place cannot be replaced.
    std::filesystem::create_directories(cachePath());
    fullPalette(standardColors());
    EXPECT_TRUE(logged("Palette cache 'ui-palette-cache' not stored."));
    EXPECT_TRUE(palette->isCacheDirtyFlag());
    // Storing again fails the same way while the folder is still there.
    EXPECT_EQ(errorMessage(palette->storeToLocalData()), "Palette cache 'ui-palette-cache' not stored.");

    std::filesystem::remove(cachePath());
    // With the folder gone, the retry stores all three records.
    EXPECT_EQ(palette->storeToLocalData(), 0);
    EXPECT_FALSE(palette->isCacheDirtyFlag());
    EXPECT_EQ(parseCache(*cachePayload()).count, 3);
}

TEST_F(DynamicPalette, ColourListHoldsCaptionsAndEditableColours)
{
    beginPalette();
    addParam();
    CObject* group = add(palette, "group");
    ASSERT_EQ(group->setAttribute("title", "Panels", false), 0);
    Attrs bg = oneTone("ff0000", 1, false, true);
    bg["title"] = "Background";
    color("Bg", bg);
    Attrs fg = oneTone("00ff00");
    fg["title"] = "Foreground";
    color("Fg", fg);
    add(palette, "untitled");
    ASSERT_EQ(finishPalette(), 0);

    auto const& values = list->getValues(true);
    ASSERT_EQ(values.getItemCount(), 2);
    // A titled group becomes a bold caption row, and an editable colour becomes a row showing its
    // title and its name. A non-editable colour and an untitled object add no row.
    EXPECT_EQ(toStd(values[0]), "[N/A][IMG=is.button#Color:Invisible] [B]Panels[/B][IMG=is.button#IconCMD:Invisible]");
    EXPECT_EQ(toStd(values[1]), "[IMG=is.button#Color:Bg] Background;Bg");
}

TEST_F(DynamicPalette, ColourListIsRequired)
{
    // Without a colour list, completion fails with this message first.
    beginPalette(false);
    auto lines = errorLines(finishPalette());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Object name attribute 'color-list' cannot be empty.");
}

} // namespace
