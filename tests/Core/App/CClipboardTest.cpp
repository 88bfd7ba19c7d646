/*
 * Tests CClipboard's text reading and writing against CPlatClipboard's in-process store, or
 * against a fake clipboard attached with attachBackend. The offer helper clears the store and
 * fills it item by item with flavours. getText is then checked for which flavour it picks, how it
 * decodes it and whether the result is wide. setText is checked by reading back the single UTF-8
 * flavour it leaves. The fixture detaches any backend before and after each test and clears the
 * store afterwards, so a fake never outlives its test and offered data never reaches the next one.
 */
#include "Core/App/CClipboard.h"
#include "Platform/CPlatClipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/LogCapture.h"

using ziq::CClipboard;
using ziq::CPlatClipboard;
using ziq::CString;

namespace {

using ClipBytes = std::vector<unsigned char>;
using Kind = CPlatClipboard::Kind;

// One flavour of a clipboard item: the type name it is stored under, the kind that getText chooses
// by, and its raw bytes.
struct Offer {
    char const* type;
    Kind kind;
    ClipBytes bytes;
};

// Fills the in-process store with items, each a list of offered flavours.
void offer(std::vector<std::vector<Offer>> const& items)
{
    CPlatClipboard& store = CPlatClipboard::inProcessStore();
    ASSERT_TRUE(store.clear());
    // The outer index becomes the item number, so the first inner list is item 0. An ASSERT
    // failure here returns only from this helper, not from the calling test.
    for (size_t i = 0; i < items.size(); ++i)
        for (Offer const& o : items[i])
            ASSERT_TRUE(
                store.putFlavor(int(i), CPlatClipboard::Flavor{o.type, o.kind}, o.bytes.data(), o.bytes.size()));
}

// Copies the UTF-16 code units as raw bytes in host byte order, two per unit, with no terminator.
// On a little-endian host u"ab" gives 'a',0,'b',0.
ClipBytes utf16(std::u16string const& s)
{
    ClipBytes b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

// Lists every character code of s, so narrow and wide results compare in one form.
std::vector<uint32_t> clipCodes(CString const& s)
{
    std::vector<uint32_t> v;
    for (int i = 0; i < s.getLength(); ++i)
        v.push_back(s[i]);
    return v;
}

// Checks that setText left one item holding one UTF-8 flavour, and returns that flavour's bytes.
// On any other shape the EXPECTs record a failure and the result is empty.
ClipBytes storedUTF8()
{
    CPlatClipboard& store = CPlatClipboard::inProcessStore();
    std::vector<CPlatClipboard::Flavor> flavors;
    EXPECT_EQ(store.getItemCount(), 1);
    EXPECT_TRUE(store.getFlavors(0, flavors));
    EXPECT_EQ(flavors.size(), 1u);
    ClipBytes data;
    // Indexing only when there is exactly one flavour keeps a wrong count from reading past the
    // vector.
    if (flavors.size() == 1) {
        EXPECT_EQ(flavors[0].kind, CPlatClipboard::KindUTF8Text);
        EXPECT_TRUE(store.copyFlavorData(0, flavors[0].type, data));
    }
    return data;
}

class CClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { CPlatClipboard::attachBackend(nullptr); }
    void TearDown() override
    {
        CPlatClipboard::attachBackend(nullptr);
        CPlatClipboard::inProcessStore().clear();
    }
};

} // namespace

// init makes theClipboard on its first call, and a second call leaves the same handle in place.
TEST_F(CClipboardTest, InitMakesTheHandleOnce)
{
    CClipboard::init();
    CPlatClipboard* handle = CClipboard::theClipboard;
    ASSERT_NE(handle, nullptr);
    CClipboard::init();
    EXPECT_EQ(CClipboard::theClipboard, handle);
}

TEST_F(CClipboardTest, DecodesTheFirstTextFlavourOffered)
{
    // Bytes of a non-text flavour; getText is expected to skip it by its kind alone.
    const ClipBytes png{0x89, 'P', 'N', 'G'};
    struct Case {
        char const* what;
        std::vector<std::vector<Offer>> items;
        std::vector<uint32_t> expected;
        bool wide;
    } cases[] = {
        {"empty clipboard", {}, {}, false},
        {"image only", {{{"image/png", Kind::KindOther, png}}}, {}, false},
        {"UTF-16 listed first",
         {{{"utf16", Kind::KindUTF16Text, utf16(u"ab")}, {"utf8", Kind::KindUTF8Text, {'x'}}}},
         {'a', 'b'},
         false},
        {"UTF-8 listed first",
         {{{"utf8", Kind::KindUTF8Text, {'x'}}, {"utf16", Kind::KindUTF16Text, utf16(u"ab")}}},
         {'x'},
         false},
        {"image passed over",
         {{{"image/png", Kind::KindOther, png}, {"latin1", Kind::Kind8BitText, {'q'}}}},
         {'q'},
         false},
        {"later item", {{{"image/png", Kind::KindOther, png}}, {{"utf8", Kind::KindUTF8Text, {'y'}}}}, {'y'}, false},
        {"UTF-8 two bytes stays 8-bit", {{{"utf8", Kind::KindUTF8Text, {0xC3, 0xA9}}}}, {233}, false},
        {"UTF-8 three bytes widens", {{{"utf8", Kind::KindUTF8Text, {0xE2, 0x82, 0xAC}}}}, {8364}, true},
        {"UTF-16 below 256 stays 8-bit", {{{"utf16", Kind::KindUTF16Text, utf16(u"\u00e9")}}}, {233}, false},
        {"UTF-16 above 255 widens", {{{"utf16", Kind::KindUTF16Text, utf16(u"a\u20ac")}}}, {'a', 8364}, true},
        {"UTF-16 surrogate pair gives two characters",
         {{{"utf16", Kind::KindUTF16Text, utf16(u"\U0001F600")}}},
         {0xD83D, 0xDE00},
         true},
        {"UTF-16 zero unit kept, odd byte dropped",
         {{{"utf16", Kind::KindUTF16Text, ClipBytes{'a', 0, 0, 0, 'b'}}}},
         {'a', 0},
         false},
        {"8-bit bytes one to one",
         {{{"latin1", Kind::Kind8BitText, {'a', 0xE9, '\r', '\n'}}}},
         {'a', 0xE9, 13, 10},
         false},
        {"UTF-8 line ends untouched",
         {{{"utf8", Kind::KindUTF8Text, {'a', '\r', '\n', 'b'}}}},
         {'a', 13, 10, 'b'},
         false},
        {"empty UTF-8 flavour", {{{"utf8", Kind::KindUTF8Text, {}}, {"latin1", Kind::Kind8BitText, {'z'}}}}, {}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from "left over", so an empty expectation also shows that getText
        // clears its output. The first text flavour in offer order decides, even when it is empty:
        // the empty UTF-8 flavour wins over the later 'z'. For the zero-unit case, the bytes
        // 'a',0,0,0,'b' form the units 'a' and 0 plus a stray 'b', which is dropped, giving
        // {'a',0}.
        offer(c.items);
        CString text("left over");
        CClipboard::getText(text);
        EXPECT_EQ(clipCodes(text), c.expected);
        // Text becomes wide only when some code is above 255: 233 stays narrow and 8364 widens. A
        // surrogate pair is kept as its two units.
        EXPECT_EQ(text.isWide(), c.wide);
    }
}

TEST_F(CClipboardTest, WritesUTF8WithoutTerminatorAndReadsItBack)
{
    // Appending code 0x263A makes this string wide, so the "wide" case shows that a wide CString
    // becomes three UTF-8 bytes after the narrow part.
    CString wide("a\\b");
    wide += 0x263A;
    struct Case {
        char const* what;
        CString text;
        ClipBytes bytes;
    } cases[] = {
        {"empty", CString(), {}},
        {"backslash stays", CString("a\\b"), {0x61, 0x5C, 0x62}},
        {"line ends kept", CString("x\r\ny"), {'x', '\r', '\n', 'y'}},
        {"8-bit above 127", CString("\xE9"), {0xC3, 0xA9}},
        {"wide", wide, {0x61, 0x5C, 0x62, 0xE2, 0x98, 0xBA}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Two old items are offered first, so storedUTF8's count of one shows that setText
        // replaced them instead of adding a third item.
        offer({{{"old", Kind::Kind8BitText, {'o'}}}, {{"old", Kind::Kind8BitText, {'p'}}}});
        // The "\xE9" case expects two bytes back, so setText converts 8-bit text to UTF-8 instead
        // of copying it byte for byte.
        CClipboard::setText(c.text);
        EXPECT_EQ(storedUTF8(), c.bytes);
        CString back("left over");
        CClipboard::getText(back);
        EXPECT_EQ(back, c.text);
    }
}

TEST_F(CClipboardTest, TextOverTheSizeLimitIsPassedOver)
{
    // MaxTextBytes is the largest flavour size that getText still reads.
    size_t const limit = CClipboard::MaxTextBytes;
    ClipBytes const atLimit(limit, 'a');
    ClipBytes const over(limit + 1, 'b');
    CString text;

    offer({{{"utf8", Kind::KindUTF8Text, atLimit}}});
    CClipboard::getText(text);
    EXPECT_EQ(static_cast<size_t>(text.getLength()), limit);
    // Decoded in one pass, not one growth per character.
    ClipBytes wideAtLimit = atLimit;
    wideAtLimit[limit - 1] = 0x26; // the last unit is U+263A
    wideAtLimit[limit - 2] = 0x3A;
    offer({{{"utf16", Kind::KindUTF16Text, wideAtLimit}}});
    CClipboard::getText(text);
    // Every pair 'a','a' forms unit 0x6161, so limit bytes decode to limit/2 characters.
    ASSERT_EQ(static_cast<size_t>(text.getLength()), limit / 2);
    EXPECT_EQ(text[0], 0x6161u);
    EXPECT_EQ(text[text.getLength() - 1], 0x263Au);

    // At one byte over the limit, each text kind gives empty text instead of a shortened one, and
    // the "left over" content is cleared.
    for (Kind kind : {Kind::KindUTF8Text, Kind::KindUTF16Text, Kind::Kind8BitText}) {
        SCOPED_TRACE(kind);
        offer({{{"big", kind, over}}});
        text = CString("left over");
        CClipboard::getText(text);
        EXPECT_TRUE(text.isEmpty());
    }

    // A smaller text flavour of the same item still serves.
    offer({{{"utf16", Kind::KindUTF16Text, over}, {"latin1", Kind::Kind8BitText, {'q'}}}});
    // The oversize UTF-16 flavour is skipped and the 8-bit flavour of the same item is decoded.
    CClipboard::getText(text);
    EXPECT_EQ(text, "q");
}

namespace {

// A clipboard whose calls fail where a test says.
struct FailingClipboard : CPlatClipboard {
    // countFails makes getItemCount return -1, clearFails makes clear fail, and
    // firstFlavorTimesOut makes the failing 'utf16' read raise timedOut.
    bool countFails = false;
    bool clearFails = false;
    bool firstFlavorTimesOut = false;
    // What takeReadTimedOut reports once before resetting it; a test can set it directly to plant
    // a stale report.
    bool timedOut = false;
    // Counts putFlavor calls, so a test can see whether setText wrote anything after clear.
    int putCalls = 0;
    void synchronize() override {}
    int getItemCount() override { return countFails ? -1 : 2; }
    bool getFlavors(int item, std::vector<Flavor>& flavors) override
    {
        if (item == 0)
            return false; // the first item cannot be had
        flavors = {{"utf16", KindUTF16Text}, {"utf8", KindUTF8Text}};
        return true;
    }
    bool copyFlavorData(int, std::string const& type, ClipBytes& data) override
    {
        // 'utf16' never yields data. Item 1 lists it first, so getText must fall through to 'utf8'
        // and get "ok".
        if (type == "utf16") {
            timedOut = firstFlavorTimesOut;
            return false;
        }
        data = {'o', 'k'};
        return true;
    }
    bool clear() override { return !clearFails; }
    bool takeReadTimedOut() override
    {
        // Read and reset, so each report is seen by one call only.
        bool const was = timedOut;
        timedOut = false;
        return was;
    }
    bool putFlavor(int, Flavor const&, unsigned char const*, size_t) override
    {
        ++putCalls;
        return true;
    }
};

} // namespace

TEST_F(CClipboardTest, FailuresAreSilent)
{
    FailingClipboard fake;
    CPlatClipboard::attachBackend(&fake);

    CString text("left over");
    CClipboard::getText(text);
    EXPECT_EQ(text, "ok"); // unreadable item and flavour passed over

    // A failed count is treated like an empty clipboard, and the text is cleared.
    fake.countFails = true;
    CClipboard::getText(text);
    EXPECT_TRUE(text.isEmpty());

    // setText stops when clear fails, so nothing is put. Once clear succeeds, exactly one flavour
    // is put.
    fake.clearFails = true;
    CClipboard::setText(CString("x"));
    EXPECT_EQ(fake.putCalls, 0);
    fake.clearFails = false;
    CClipboard::setText(CString("x"));
    EXPECT_EQ(fake.putCalls, 1);
}

TEST_F(CClipboardTest, AReadThatRanOutOfTimePastesNothingAndSaysSo)
{
    FailingClipboard fake;
    CPlatClipboard::attachBackend(&fake);
    ziq::test::RecordingConsole console;

    // A stale report from an earlier call changes nothing.
    fake.timedOut = true;
    CString text;
    CClipboard::getText(text);
    EXPECT_EQ(text, "ok");
    EXPECT_TRUE(console.lines.empty());

    // The owner ran out of time on one flavour: no other flavour is pasted.
    fake.firstFlavorTimesOut = true;
    // The failed 'utf16' read now sets timedOut. getText then leaves the text empty and writes one
    // console line instead of trying 'utf8'.
    CClipboard::getText(text);
    EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("nothing pasted"), std::string::npos) << console.lines[0];
}
