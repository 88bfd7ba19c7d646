// The product's graphic data as the shared document loads it: palettes,
// image sets, fonts and brushes at each user-interface scale.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/App/CApplication.h"
#include "Core/App/CLocalSettings.h"
#include "Core/LogCapture.h"
#include "Core/Streams/CResourceReader.h"
#include "Other/Graphics/CBrushSet.h"
#include "Other/Graphics/CFont.h"
#include "Other/Graphics/CPalette.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"
#include "plugins/Quendralux/ProductStart.h"

namespace {

using ziq::CObject;

// Listed in the order the "pal" node holds its children, because the first test compares the child
// at index i with entry i. Each name also makes up a resource path ending in ".pal" and an object
// path under "pal.".
const char* const Palettes[] = {"Military", "Default", "Red", "Blue", "Green"};
// The 26 names here must equal the child count of "is" checked at each scale. Every name must
// resolve as "is.<name>" to an image set object.
const char* const ImageSets[] = {
    "button",  "buttonab",    "buttonreal",   "checkbox",  "close",        "csurface",    "editbox",
    "frame",   "globallight", "groupcaption", "history",   "instancename", "knob",        "listoutline",
    "palicon", "popup",       "popup2",       "quarmel",   "ruler",        "screenshots", "scroller",
    "shadow",  "shadowhard",  "shadowknob",   "statusbar", "texture"};

// The image count and lowest and highest number of each two-channel set.
struct SetShape {
    // The set's name under "is.", without that prefix.
    const char* name;
    // images counts only the non-null slots, first is the index of the first non-null slot, and
    // last is getImageCount() - 1. That makes last the highest slot even when slots below it are
    // empty.
    int images, first, last;
};
// Covers 24 of the 26 sets: "quarmel" and "screenshots" are left out because their images are
// four-channel and are checked on their own. For example, knob has 101 slots (0 to 100) and 86 of
// them are filled.
const SetShape Shapes[] = {
    {"button", 43, 1, 80},    {"buttonab", 3, 1, 3},      {"buttonreal", 24, 1, 28}, {"checkbox", 3, 1, 3},
    {"close", 2, 1, 2},       {"csurface", 44, 0, 205},   {"editbox", 8, 1, 8},      {"frame", 8, 0, 7},
    {"globallight", 1, 1, 1}, {"groupcaption", 3, 4, 8},  {"history", 6, 1, 6},      {"instancename", 8, 1, 8},
    {"knob", 86, 0, 100},     {"listoutline", 1, 10, 10}, {"palicon", 2, 0, 1},      {"popup", 8, 1, 8},
    {"popup2", 8, 1, 8},      {"ruler", 24, 0, 23},       {"scroller", 22, 0, 21},   {"shadow", 8, 0, 7},
    {"shadowhard", 8, 1, 8},  {"shadowknob", 1, 1, 1},    {"statusbar", 8, 1, 8},    {"texture", 1, 0, 0},
};

// Every range of the two-channel sets: "name first-last" (one number when
// first and last agree), "" being the default range.
struct SetRanges {
    // The set's name under "is.", without that prefix.
    const char* name;
    // Compared as a whole vector against the strings built from getRanges(), so both the entries
    // and their order must match the order in which the stored ranges iterate.
    std::vector<std::string> ranges;
};
// An empty list, as for csurface and texture, means the set must store no range at all.
const SetRanges Ranges[] = {
    {"button", {"\"\" 1-8",     "Active 21-28", "Arrow 32",   "ArrowLeft 37",    "ArrowRight 36",    "ArrowSm 33",
                "ArrowUp 34",   "ArrowUpDn 35", "Color 80",   "DynListArrow 70", "DynListCircle 71", "HR 60",
                "IconCMD 51",   "IconCTRL 50",  "IconLMB 40", "IconLMBD 41",     "IconRMB 42",       "IconRMBD 43",
                "IconWheel 44", "Lamp 30",      "LampOff 31", "Pushed 11-18"}},
    {"buttonab", {"\"\" 1", "Active 3", "B 2", "Pushed 3"}},
    {"buttonreal", {"\"\" 1-8", "Active 21-28", "Pushed 11-18"}},
    {"checkbox", {"\"\" 1", "Active 1", "Pushed 3", "Tick 2"}},
    {"close", {"\"\" 1", "Pushed 2"}},
    {"csurface", {}},
    {"editbox", {"\"\" 1-8"}},
    {"frame", {"\"\" 0-7"}},
    {"instancename", {"\"\" 1-8"}},
    {"popup", {"\"\" 1-8"}},
    {"popup2", {"\"\" 1-8"}},
    {"shadow", {"\"\" 0-7"}},
    {"shadowhard", {"\"\" 1-8"}},
    {"statusbar", {"\"\" 1-8"}},
    {"globallight", {"\"\" 1"}},
    {"groupcaption", {"\"\" 1-8", "Pushed 1-8"}},
    {"history", {"\"\" 1-3", "Active 4-6", "Pushed 4-6"}},
    {"knob", {"\"\" 0-84", "LabelBG 100"}},
    {"listoutline", {"Arrow 10"}},
    {"palicon", {"\"\" 0", "Active 1", "Pushed 1"}},
    {"ruler", {"\"\" 0-23"}},
    {"scroller",
     {"HBar 11-15", "HBase 10", "HButtonNext 16", "HButtonNextPushed 18", "HButtonPrev 17", "HButtonPrevPushed 19",
      "Pan 20", "PanPushed 21", "VBar 1-5", "VBase 0", "VButtonNext 6", "VButtonNextPushed 8", "VButtonPrev 7",
      "VButtonPrevPushed 9"}},
    {"shadowknob", {"\"\" 1"}},
    {"texture", {}},
};

// Each test reloads the shared document at the scale it needs, so the graphics are read as that
// scale's load leaves them.
class ProductGraphics : public ziqtest::ProductStarted {
protected:
    // Builds the shared tree anew with the user-interface scale, so that
    // every layer, glyph and brush keeps the variant for it.
    static long reloadAt(double scale)
    {
        // The scale is set before the load, because the load is what picks each layer's, glyph's
        // and brush's variant.
        ziq::LocalSettings.uiScale = scale;
        // Drops the tree now in place, so that no object from a load at another scale is still
        // found.
        CObject::SharedObject.reset(nullptr);
        // Log lines written during the load go to this recording console, which is dropped without
        // being read.
        ziq::test::RecordingConsole console;
        // Returns 0 when the document loaded, which every caller asserts.
        return ziq::CApplication::initSharedObject("SharedData.xml");
    }

    // Rebuilds the tree at the scale read when the fixture was built, so later tests see the
    // starting scale. A failed reload fails the test that just ran.
    void TearDown() override { ASSERT_EQ(reloadAt(savedScale), 0); }

    template <class T>
    static T* find(const char* path)
    {
        // Yields null both when nothing exists at the path and when the object there is of another
        // type, so callers assert on the result.
        return dynamic_cast<T*>(CObject::SharedObject->findObjectInternal(path));
    }

    // A member initializer, so it runs when the fixture is built, before any test body changes
    // uiScale.
    double savedScale = ziq::LocalSettings.uiScale;
};

TEST_F(ProductGraphics, EveryObjectHoldsItsSetAtEachScale)
{
    // Every check below runs at each of the three scales, with the whole tree reloaded each time.
    for (double scale : {0.8, 1.0, 1.25}) {
        SCOPED_TRACE(scale);
        ASSERT_EQ(reloadAt(scale), 0);

        auto* pal = CObject::SharedObject->findObjectInternal("pal");
        ASSERT_NE(pal, nullptr);
        // Five palettes, one for each entry of Palettes.
        ASSERT_EQ(pal->getChildCount(), 5);
        for (int i = 0; i < 5; ++i) {
            auto* object = dynamic_cast<ziq::CPaletteObject*>(pal->getChild(i));
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->getFiledBaseName(), ziq::CString(Palettes[i]));
            ASSERT_NE(object->getPalette(), nullptr) << Palettes[i];
            // Each palette holds more than 300 named colours in 8 groups.
            EXPECT_GT(object->getPalette()->getColors().getItemCount(), 300);
            EXPECT_EQ(object->getPalette()->getGroups().getItemCount(), 8);
        }

        auto* is = CObject::SharedObject->findObjectInternal("is");
        ASSERT_NE(is, nullptr);
        // The count equals ImageSets, so no set beyond the listed ones exists.
        EXPECT_EQ(is->getChildCount(), 26);
        for (const char* name : ImageSets) {
            auto* object = find<ziq::CImageSetObject>((std::string("is.") + name).c_str());
            ASSERT_NE(object, nullptr) << name;
            ASSERT_NE(object->getImageSet(), nullptr) << name;
        }
        for (const SetShape& shape : Shapes) {
            SCOPED_TRACE(shape.name);
            // Has no null check: every name in Shapes is also in ImageSets, whose loop above has
            // already asserted that each exists.
            auto* set = find<ziq::CImageSetObject>((std::string("is.") + shape.name).c_str())->getImageSet();
            int count = 0, first = -1;
            // Null slots are gaps in the numbering. For example, button spans slots 1 to 80 but
            // fills only 43 of them.
            for (int n = 0; n < set->getImageCount(); ++n) {
                ziq::CImage* image = set->getImage(n);
                if (!image)
                    continue;
                // Keeps the index of the first non-null slot only; later slots leave it as it is.
                first = first < 0 ? n : first;
                ++count;
                // Each layer kept the variant drawn for this scale.
                for (int l = 0; l < image->getLayerCount(); ++l) {
                    // Compared exactly, so the layer must report the same double it was loaded at.
                    EXPECT_EQ(image->getLayer(l)->getCurrentScale(), scale);
                    EXPECT_EQ(image->getLayer(l)->current.channels, 2);
                }
            }
            EXPECT_EQ(count, shape.images);
            EXPECT_EQ(first, shape.first);
            // The last slot must be the highest number in use. It need not be filled: csurface
            // ends at 205.
            EXPECT_EQ(set->getImageCount() - 1, shape.last);
        }

        // Every font object checked is listed here. The slot checks below apply to all five.
        const char* const fonts[] = {"base", "micro", "micro-sm", "small", "title"};
        for (const char* name : fonts) {
            auto* object = find<ziq::CFontObject>((std::string("font.") + name).c_str());
            ASSERT_NE(object, nullptr) << name;
            // Slots: 0 bold, 3 regular, 4 superscript (base only).
            EXPECT_NE(object->getFont(0), nullptr) << name;
            EXPECT_NE(object->getFont(3), nullptr) << name;
            // strcmp returns 0 only for "base", so a superscript slot is expected there and
            // nowhere else.
            EXPECT_EQ(object->getFont(4) != nullptr, !std::strcmp(name, "base")) << name;
            // Slots 1 and 2 stay empty for every font.
            EXPECT_EQ(object->getFont(1), nullptr);
            EXPECT_EQ(object->getFont(2), nullptr);
        }

        auto* brushes = find<ziq::CBrushSetObject>("bs.brushes");
        ASSERT_NE(brushes, nullptr);
        ASSERT_NE(brushes->getBrushSet(), nullptr);
        // Exactly five brushes, the count the brush test below indexes through.
        ASSERT_EQ(brushes->getBrushSet()->getBrushCount(), 5);
    }
}

TEST_F(ProductGraphics, ImageSetsKeepTheirRangesAndLayers)
{
    ASSERT_EQ(reloadAt(1.0), 0);
    ziq::test::RecordingConsole console;
    // "DynListArrow" names a single-image range at 70, so the lookup must return the very image in
    // slot 70.
    ziq::CImage* arrow = ziq::CImageSetObject::findImage("is.button", "DynListArrow", true);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow, find<ziq::CImageSetObject>("is.button")->getImageSet()->getImage(70));
    // An empty range name resolves to the first image of the default range, slot 1 (see "\"\" 1-8"
    // in Ranges).
    EXPECT_EQ(ziq::CImageSetObject::findImage("is.button", "", true),
              find<ziq::CImageSetObject>("is.button")->getImageSet()->getImage(1));

    auto* knob = find<ziq::CImageSetObject>("is.knob")->getImageSet();
    // Matches the "LabelBG 100" range in Ranges.
    EXPECT_EQ(knob->getRangeStartIndex("LabelBG"), 100);
    ziq::CImage* label = knob->getImage(100);
    ASSERT_NE(label, nullptr);
    // The knob's label background has three layers, and each layer's colorSlot equals its
    // position.
    ASSERT_EQ(label->getLayerCount(), 3);
    for (int l = 0; l < 3; ++l)
        EXPECT_EQ(label->getLayer(l)->colorSlot, l);
    // Both palicon images carry four layers.
    for (int n : {0, 1})
        EXPECT_EQ(find<ziq::CImageSetObject>("is.palicon")->getImageSet()->getImage(n)->getLayerCount(), 4);

    // The full-colour sets: the logo at every scale, the pictures at 1.0 only.
    auto* logo = find<ziq::CImageSetObject>("is.quarmel")->getImageSet();
    // The logo has two ranges, and the second one, "Small", begins at image 1.
    EXPECT_EQ(logo->getRanges().getItemCount(), 2);
    EXPECT_EQ(logo->getRangeStartIndex("Small"), 1);
    EXPECT_EQ(logo->getImage(0)->getFirstLayer()->current.channels, 4);
    auto* pictures = find<ziq::CImageSetObject>("is.screenshots")->getImageSet();
    // Every picture range holds a single image, so first and last agree, and each picture is
    // four-channel.
    EXPECT_EQ(pictures->getRanges().getItemCount(), 10);
    for (const auto& entry : pictures->getRanges()) {
        EXPECT_EQ(entry.value.first, entry.value.last);
        EXPECT_EQ(pictures->getImage(entry.value.first)->getFirstLayer()->current.channels, 4);
    }
    // None of the lookups above may have written a console line.
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(ProductGraphics, TwoChannelSetsHaveExactlyTheirRanges)
{
    ASSERT_EQ(reloadAt(1.0), 0);
    for (const SetRanges& set : Ranges) {
        SCOPED_TRACE(set.name);
        std::vector<std::string> stored;
        for (const auto& range :
             find<ziq::CImageSetObject>((std::string("is.") + set.name).c_str())->getImageSet()->getRanges()) {
            // The converted bytes are used only for a non-empty key.
            auto name = range.key.convertToUTF8();
            // An empty key, the default range, is written as "" with its quotes to match the
            // table.
            std::string text = range.key.isEmpty() ? "\"\"" : reinterpret_cast<const char*>(name.data);
            text += " " + std::to_string(range.value.first);
            // A range of one image gives one number, as in "Arrow 32". A span gives "first-last",
            // as in "\"\" 1-8".
            if (range.value.last != range.value.first)
                text += "-" + std::to_string(range.value.last);
            stored.push_back(text);
        }
        // Compared as whole vectors, so a missing range, an extra range or another order all fail.
        EXPECT_EQ(stored, set.ranges);
    }
}

// The frame's nine parts at every scale: four square corners of one size,
// one-pixel edges as deep as the corners, one layer each; the panel's
// fill is the first pixel of image 5, the colour itself.
TEST_F(ProductGraphics, FrameAndShadowSetsAreNineParts)
{
    for (double scale : {0.8, 1.0, 1.25}) {
        SCOPED_TRACE(scale);
        ASSERT_EQ(reloadAt(scale), 0);
        for (const char* name : {"frame", "shadow"}) {
            SCOPED_TRACE(name);
            auto* set = find<ziq::CImageSetObject>((std::string("is.") + name).c_str())->getImageSet();
            ASSERT_NE(set, nullptr);
            // Width and height of each of the eight images, as loaded at the current scale.
            struct {
                int imageWidth, imageHeight;
            } sizes[8] = {};
            for (int n = 0; n < 8; ++n) {
                ziq::CImage* image = set->getImage(n);
                ASSERT_NE(image, nullptr) << n;
                ASSERT_EQ(image->getLayerCount(), 1) << n;
                sizes[n] = {image->getLayer(0)->current.imageWidth, image->getLayer(0)->current.imageHeight};
            }
            // The corner size is read from image 6. Images 4 to 7 must all be squares of that
            // size.
            int const corner = sizes[6].imageWidth;
            // At every scale the corners are at least 4 pixels.
            EXPECT_GE(corner, 4);
            for (int n : {4, 5, 6, 7}) {
                EXPECT_EQ(sizes[n].imageWidth, corner) << n;
                EXPECT_EQ(sizes[n].imageHeight, corner) << n;
            }
            // Width 1, with height equal to the corner size.
            for (int n : {0, 3}) { // bottom and top edges
                EXPECT_EQ(sizes[n].imageWidth, 1) << n;
                EXPECT_EQ(sizes[n].imageHeight, corner) << n;
            }
            // Height 1, with width equal to the corner size.
            for (int n : {1, 2}) { // left and right edges
                EXPECT_EQ(sizes[n].imageWidth, corner) << n;
                EXPECT_EQ(sizes[n].imageHeight, 1) << n;
            }
        }
        // Checked for frame only, once for each scale.
        EXPECT_EQ(find<ziq::CImageSetObject>("is.frame")->getImageSet()->getImage(5)->getLayer(0)->current.fillIndex,
                  255);
    }
}

TEST_F(ProductGraphics, PalettesResolveNamesAndGroups)
{
    ASSERT_EQ(reloadAt(1.0), 0);
    for (const char* name : Palettes) {
        SCOPED_TRACE(name);
        const ziq::CPalette* palette = find<ziq::CPaletteObject>((std::string("pal.") + name).c_str())->getPalette();
        ziq::test::RecordingConsole console;
        // Position 0.0 on an ungrouped name returns the entry stored under the plain name. The
        // grouped "Alarm" has 16 shades, so position 0.5 lands on shade 8 and 1.0 on the last one,
        // 15.
        EXPECT_EQ(palette->findColor("Knob", 0.0), &palette->getColors().find(ziq::CString("Knob"))->value);
        EXPECT_EQ(palette->findColor("Alarm", 0.5), &palette->getColors().find(ziq::CString("Alarm|8"))->value);
        EXPECT_EQ(palette->findColor("Alarm", 1.0), &palette->getColors().find(ziq::CString("Alarm|15"))->value);
        EXPECT_TRUE(console.lines.empty());
        // Every group holds exactly 16 shades.
        for (const auto& group : palette->getGroups())
            EXPECT_EQ(group.value, 16);

        // "Default" is grey 69 at shade 255 with opacity 1; overlays are see-through.
        int r = 0, g = 0, b = 0;
        // Read at shade 255.
        palette->getDefaultColor().getRGB(r, g, b, 255);
        EXPECT_EQ(r, 69);
        EXPECT_EQ(g, 69);
        EXPECT_EQ(b, 69);
        // Overlay colours keep their stored opacities: 0.5, 0.25, 0.8 and 0.0.
        EXPECT_EQ(palette->findColor("WindowBlocker", 0.0)->getOpacity(), 0.5);
        EXPECT_EQ(palette->findColor("CSSelectBG", 0.0)->getOpacity(), 0.25);
        EXPECT_EQ(palette->findColor("HoveredParagraph", 0.0)->getOpacity(), 0.8);
        EXPECT_EQ(palette->findColor("CSPointUnderlay", 0.0)->getOpacity(), 0.0);
        ziq::CColor grey;
        // The stored "Default" ramp must match, byte for byte over RampBytes, the ramp a CColor
        // built from grey 69 with these arguments produces.
        grey.assign(69, 69, 69, 0.5, 1.0, 0.0);
        EXPECT_EQ(std::memcmp(palette->findColor("Default", 0.0)->getRamp(), grey.getRamp(), ziq::CColor::RampBytes),
                  0);
        // Names the editor, its swatches and its icons use.
        for (const char* needed : {"Default_Hover",
                                   "Background",
                                   "Panel",
                                   "PanelText",
                                   "KnobIndicator",
                                   "Button",
                                   "ButtonText_Active",
                                   "Selection",
                                   "SelectionText",
                                   "Custom10",
                                   "CustomSpec16",
                                   "PalIconBlue",
                                   "PalIconBlueInner",
                                   "PalIconDefaultOuter_Hover",
                                   "PalIconGreenText_Active",
                                   "PalIconMilitaryInner_ActiveHover",
                                   "PalIconRedText_Hover",
                                   "HIDIcon",
                                   "HIDIcon[2]",
                                   "ActionText_Hover",
                                   "AlarmText_ActiveHover",
                                   "Disabled",
                                   "DisabledText",
                                   "RealisticPanel",
                                   "RealisticPanelGradient",
                                   "PanelGradient",
                                   "Indicator",
                                   "CSSliderBar",
                                   "Button_Error",
                                   "Button_ErrorHover",
                                   "Button_Hilite",
                                   "Button_HiliteHover"})
            EXPECT_NE(palette->getColors().find(ziq::CString(needed)), palette->getColors().end()) << needed;
    }
}

TEST_F(ProductGraphics, EachPaletteStoresBackByteForByte)
{
    ASSERT_EQ(reloadAt(1.0), 0);
    for (const char* name : Palettes) {
        SCOPED_TRACE(name);
        // The same relative path the palette was loaded from, used as the key into the in-memory
        // resources.
        ziq::CString resource = ziq::CString("../../../Gfx/Palettes/") + name + ".pal";
        auto stored = ziq::CResourceReader::MemoryResList.find(resource);
        ASSERT_NE(stored, ziq::CResourceReader::MemoryResList.end());
        ziq::CDataSet::ByteBuffer written;
        // storeSet returns 0 when it wrote the palette. The written bytes must then match the
        // loaded resource in size and content.
        ASSERT_EQ(find<ziq::CPaletteObject>((std::string("pal.") + name).c_str())->getPalette()->storeSet(written), 0);
        ASSERT_EQ(written.getSize(), stored->value.size);
        EXPECT_EQ(std::memcmp(written.data, stored->value.data, written.getSize()), 0);
    }
}

TEST_F(ProductGraphics, FontsCarryTheirMetricsAndGlyphs)
{
    // Expected ascent, descent and internal leading for each font file. Each file is paired with
    // its "_b" counterpart.
    struct Metrics {
        const char* file;
        int ascent, descent, leading;
    };
    const Metrics table[] = {{"base", 14, 3, 3},    {"base_b", 14, 3, 3},   {"micro", 14, 3, 2},
                             {"micro_b", 14, 3, 2}, {"micro-sm", 11, 3, 2}, {"micro-sm_b", 11, 3, 2},
                             {"small", 10, 3, 3},   {"small_b", 10, 3, 3},  {"title", 16, 5, 4},
                             {"title_b", 17, 5, 5}};
    // Loads the font files directly, without rebuilding the tree. The uiScale set before each load
    // decides which variant the glyph layers keep.
    for (double scale : {1.0, 1.25}) {
        ziq::LocalSettings.uiScale = scale;
        for (const Metrics& m : table) {
            SCOPED_TRACE(m.file);
            ziq::CFont font;
            ASSERT_EQ(font.loadSet(ziq::CString("../../../Gfx/Fonts/") + m.file + ".fnt"), 0);
            EXPECT_EQ(font.ascent, m.ascent);
            EXPECT_EQ(font.descent, m.descent);
            EXPECT_EQ(font.internalLeading, m.leading);
            int glyphs = 0;
            // Walks all 8711 slots, of which exactly 189 hold a glyph. Each glyph has one
            // single-channel layer at the loaded scale.
            for (int code = 0; code < font.getImageCount(); ++code) {
                ziq::CImage* glyph = font.getImage(code);
                if (!glyph)
                    continue;
                ++glyphs;
                ASSERT_EQ(glyph->getLayerCount(), 1);
                EXPECT_EQ(glyph->getFirstLayer()->current.channels, 1);
                EXPECT_EQ(glyph->getFirstLayer()->getCurrentScale(), scale);
            }
            EXPECT_EQ(glyphs, 189);
            // Code 32 must have a glyph, so the glyphs are indexed by character code.
            EXPECT_NE(font.getImage(32), nullptr);
            EXPECT_EQ(font.getImageCount(), 8711);
            // Fonts store no named ranges.
            EXPECT_TRUE(font.getRanges().isEmpty());
        }
    }
    // Back at 1.0 for the fixed metrics of 'A'. TearDown restores the saved scale on its own.
    ziq::LocalSettings.uiScale = 1.0;
    ziq::CFont base;
    ASSERT_EQ(base.loadSet("../../../Gfx/Fonts/base.fnt"), 0);
    const ziq::CImageLayerData& a = base.getImage('A')->getFirstLayer()->current;
    // At 1.0, 'A' advances 10.0, is 11 by 12 pixels, and sits 12 pixels above its origin (offsetY
    // -12).
    EXPECT_EQ(a.advance, 10.0);
    EXPECT_EQ(a.offsetY, -12);
    EXPECT_EQ(a.imageWidth, 11);
    EXPECT_EQ(a.imageHeight, 12);
}

TEST_F(ProductGraphics, LineHeightOfTheBaseFontFollowsTheScale)
{
    // Ascents 14 and 10, descents 3: 17 at 1.0, 18 + 4 at 1.25.
    for (auto [scale, height] : {std::pair{1.0, 17}, std::pair{1.25, 22}}) {
        ASSERT_EQ(reloadAt(scale), 0);
        // getLineHeight is given the same scale the tree was loaded at.
        EXPECT_EQ(find<ziq::CFontObject>("font.base")->getLineHeight(scale), height) << scale;
    }
}

TEST_F(ProductGraphics, BrushesKeepTheVariantOfTheScale)
{
    // For one scale: the brush index, its expected stamp size and its expected centre.
    struct Pinned {
        double scale;
        int brush, size;
        double centre;
    };
    // Brush 4 grows 6, 7, 8 over 0.8, 1.0 and 1.25, while brush 0 stays at 2 with centre 0.5 at
    // every scale.
    const Pinned pinned[] = {{1.0, 2, 5, 1.75}, {0.8, 0, 2, 0.5},  {1.0, 0, 2, 0.5},    {1.25, 0, 2, 0.5},
                             {0.8, 4, 6, 2.3},  {1.0, 4, 7, 2.75}, {1.25, 4, 8, 3.3125}};
    // Widths are the same at every scale. The scale changes only the stamp size and centre.
    const double widths[] = {0.0, 1.48, 2.5, 3.5, 4.5};
    for (const Pinned& p : pinned) {
        SCOPED_TRACE(p.scale);
        ASSERT_EQ(reloadAt(p.scale), 0);
        ziq::CBrushSet* set = find<ziq::CBrushSetObject>("bs.brushes")->getBrushSet();
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(set->getBrush(i)->getWidth(), widths[i]);
            // Four sub-pixel bits give 16 offsets on each axis, which is 256 masks.
            EXPECT_EQ(set->getBrush(i)->getSubPixelBits(), 4);
            EXPECT_TRUE(set->getBrush(i)->referencesStamps());
        }
        const ziq::CBrush* brush = set->getBrush(p.brush);
        EXPECT_EQ(brush->getStampSize(), p.size);
        EXPECT_EQ(brush->getCentre(), p.centre);
        EXPECT_EQ(brush->getCurrentScale(), p.scale);
    }

    // Width 2.5 at 1.0: 256 masks of 5 x 5, a disc of radius 1.25 about
    // (1.75, 1.75) plus the sub-pixel offset, which never leaves the stamp.
    ASSERT_EQ(reloadAt(1.0), 0);
    const ziq::CBrush* brush = find<ziq::CBrushSetObject>("bs.brushes")->getBrushSet()->getBrush(2);
    // 256 masks of 5 x 5 = 25 bytes each is 6400 bytes.
    EXPECT_EQ(ziq::CBrush::expectedStampBytes(brush->getSubPixelBits(), brush->getStampSize()), 6400);
    const unsigned char* masks = brush->getStamps();
    const unsigned char* stamped = masks - 4; // the stored byte count in front
    // The four bytes before the masks hold that count, least significant byte first.
    EXPECT_EQ(stamped[0] | stamped[1] << 8 | stamped[2] << 16 | stamped[3] << 24, 6400);
    // At zero offset, pixel (1,1) is fully covered and the far corner (4,4) is empty.
    EXPECT_EQ(masks[1 * 5 + 1], 255);
    EXPECT_EQ(masks[4 * 5 + 4], 0);
    const unsigned char* last = masks + 255 * 25; // offset 15/16 on both axes
    // At the largest offset the centre (2,2) is fully covered, and the near corner (0,0) is empty.
    EXPECT_EQ(last[2 * 5 + 2], 255);
    EXPECT_EQ(last[0], 0);
    for (int i = 0; i < 5; ++i) {
        // In the zero-offset mask, the right column and the bottom row stay empty.
        EXPECT_EQ(masks[i * 5 + 4], 0);
        EXPECT_EQ(masks[4 * 5 + i], 0);
    }
    // Moving the pen right moves coverage from the left column to the right.
    const unsigned char* right = masks + 15 * 25;
    // On row 2, column 0 loses coverage against the zero-offset mask, and column 3 gains it.
    EXPECT_GT(masks[2 * 5 + 0], right[2 * 5 + 0]);
    EXPECT_LT(masks[2 * 5 + 3], right[2 * 5 + 3]);
}

} // namespace
