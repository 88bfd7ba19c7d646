// Parameter descriptions: converter resolution, the limit and default texts,
// the description record byte by byte, and damaged records refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Core/StreamTestSupport.h"
#include "Audio/ParamTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using ziq::test::Bytes;
using ziq::test::VectorInput;
using ziq::test::VectorOutput;

namespace {

// Num keeps values as written, while Khz scales its component by 1000: a limit text "0 1" under
// {Num, Khz} gives {0, 1000}. For data types 1 and 2, Num's limits are fixed at 0 and 8388608
// whatever the texts say.
constexpr char const* Num = "shared::audio.paramcvt.num";
constexpr char const* Khz = "shared::audio.paramcvt.khz";

// Expected record bytes, with named positions for patching.
struct Record {
    // The record bytes exactly as store is expected to write them. The integers and doubles are
    // little-endian, and each string carries a length prefix.
    Bytes bytes;
    // Maps a field name to the offset of the 4-byte integer written right after mark was called.
    // patch uses these offsets to damage one count in place.
    std::map<std::string, size_t> at;

    // Records the current end of the bytes, so the next i32 lands at this offset. Marking the same
    // name again moves it to the later position.
    Record& mark(std::string const& field)
    {
        at[field] = bytes.size();
        return *this;
    }
    // Writes the low byte first, so 1 becomes 01 00 00 00. The unsigned cast makes -1 come out as
    // FF FF FF FF rather than shifting a negative value.
    Record& i32(int v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * i)));
        return *this;
    }
    // Copies the double's bit pattern into a 64-bit integer and writes it low byte first, matching
    // the layout store is expected to produce.
    Record& f64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<unsigned char>(u >> (8 * i)));
        return *this;
    }
    // Writes the length as an i32 followed by the raw characters, with no terminator. An empty
    // string gives just four zero bytes.
    Record& str(std::string const& s)
    {
        i32(int(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Overwrites the four bytes at the marked offset in the same order i32 uses. at.at throws
    // std::out_of_range if the name was never marked.
    void patch(std::string const& field, int v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at.at(field) + i] = static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * i));
    }
};

// Copies the CArray into a std::vector so that EXPECT_EQ can compare and print whole lists.
std::vector<double> numbers(CArray<double, 32> const& list)
{
    std::vector<double> out;
    for (int i = 0; i < list.getItemCount(); ++i)
        out.push_back(list[i]);
    return out;
}

class ParamInfoTest : public ParamFixture {
protected:
    // Runs the base fixture's setup first, then adds the converters, so that names such as Num and
    // Khz can be resolved by parseConverterNames.
    void SetUp() override
    {
        ParamFixture::SetUp();
        addConverters();
    }

    // A description with its converters resolved and its limits parsed.
    static CAudioParamInfo make(int elementSize, int dataType, std::vector<char const*> const& converters,
                                char const* minText = "0", char const* maxText = "100")
    {
        // Converters are resolved before the limits are parsed, because limit values pass through
        // them. With Khz, a maximum of "2" becomes 2000.
        CAudioParamInfo info;
        info.name = "audio.params.p";
        info.elementSize = elementSize;
        info.dataType = dataType;
        for (char const* c : converters)
            info.converterNames.add(CString(c));
        // EXPECT rather than ASSERT, because ASSERT cannot return from a function that yields a
        // value. A failure is reported and the description is still returned.
        EXPECT_EQ(firstLine(info.parseConverterNames()), "");
        EXPECT_EQ(firstLine(info.parseMinMaxValues(minText, maxText)), "");
        return info;
    }

    // A real description of two components and a string one, each with
    // states, defined as a definition leaves them.
    static CAudioParamInfo realPair()
    {
        // In limit texts, a blank separates components and a comma acts as the decimal mark. So
        // "-1 0,5" gives minima {-1, 500} once Khz has scaled 0.5.
        CAudioParamInfo info = make(2, CAudioParamInfo::DataReal, {Num, Khz}, "-1 0,5", "1 2");
        info.visualName = "Pair";
        info.registryName = "master";
        info.isGlobal = true;
        info.isSingleElement = true;
        // In default texts, a blank separates components, a comma separates elements and a
        // semicolon separates groups. This text gives the groups {0.5, 1000, -1, 2000} and {0,
        // 500}.
        EXPECT_EQ(firstLine(info.parseDefValues("0.5 1,-1 2;0 0.5")), "");
        info.stateNames.add(CString("Off"));
        info.stateShortNames.add(CString("Of"));
        info.isDefined = true;
        return info;
    }

    static CAudioParamInfo stringOne()
    {
        // String data takes a single component, so element size 1. Case "size 2" in
        // DamagedRecordsAreRefused shows size 2 is refused for type 1.
        CAudioParamInfo info = make(1, CAudioParamInfo::DataString, {Num});
        info.isPersistent = true;
        info.isGlobal = true;
        info.isSingleGroup = true;
        // Each string token becomes its own item in defData, and the group holds the item's id.
        // The repeated "ab" therefore gets id 3, and the groups are {1, 2} and {3}.
        EXPECT_EQ(firstLine(info.parseDefValues("ab,c;ab")), "");
        info.isDefined = true;
        return info;
    }

    static Record realPairRecord()
    {
        Record r;
        // The version word comes first. Three more words match realPair's flags, then come the
        // visual name, the name and the registry name. The size and type follow next, and then two
        // more words.
        r.mark("version").i32(1).i32(1).i32(0).i32(0).str("Pair").str("audio.params.p").str("master");
        r.mark("size").i32(2).mark("type").i32(0).i32(0).i32(1);
        // For each component: the converter path, then its min and max after scaling. Num carries
        // -1 and 1, Khz carries 500 and 2000.
        r.mark("converter").str(Num).f64(-1).f64(1).str(Khz).f64(500).f64(2000);
        // The group count is followed, for each group, by a count of numbers, which is its
        // elements times its components, and then the doubles.
        r.mark("groups").i32(2).mark("numbers").i32(4).f64(0.5).f64(1000).f64(-1).f64(2000);
        r.i32(2).f64(0).f64(500);
        r.mark("states").i32(1).str("Off").str("Of");
        return r;
    }

    static Record stringOneRecord()
    {
        Record r;
        // stringOne has an empty visual name and an empty registry name, and each of these is
        // stored as a bare zero length.
        r.i32(1).i32(1).i32(0).i32(1).str("").str("audio.params.p").str("");
        r.mark("size").i32(1).mark("type").i32(1).i32(1).i32(0);
        r.str(Num).f64(0).f64(8388608);
        r.mark("groups").i32(2);
        // The item table: a count, then for each item its id, another word, and the string. This
        // is the table that the later group ids refer to.
        r.mark("items").i32(3).i32(1).i32(1).str("ab").i32(2).i32(1).str("c").i32(3).i32(1).str("ab");
        // For string data the groups hold item ids as integers, not doubles. Group 0 lists ids 1
        // and 2, group 1 lists id 3.
        r.mark("numbers").i32(2).mark("id").i32(1).i32(2).i32(1).i32(3);
        r.mark("states").i32(0);
        return r;
    }

    static Bytes stored(CAudioParamInfo const& info)
    {
        // Expects store to succeed and returns the bytes written, so a test can compare them with
        // a Record or feed them back to load.
        VectorOutput out;
        EXPECT_EQ(firstLine(info.store(out)), "");
        return out.bytes;
    }
};

TEST_F(ParamInfoTest, ConvertersAreResolvedInTheSharedTree)
{
    struct Case {
        int size;
        std::vector<char const*> names;
        std::string error;
    };
    std::vector<Case> const cases{
        {2, {Num, Khz}, ""},
        {1, {"audio.paramcvt.num"}, ""},
        {1, {""}, "Audio parameter converter '' not found."},
        {1, {"shared::audio.paramcvt.plain"}, "Audio parameter converter 'shared::audio.paramcvt.plain' not found."},
        {2, {Num, "shared::audio.paramcvt.none"}, "Audio parameter converter 'shared::audio.paramcvt.none' not found."},
        {2, {Num}, "Not enough converters defined 1 (should be 2)."},
    };
    for (auto const& c : cases) {
        CAudioParamInfo info;
        info.elementSize = c.size;
        for (char const* n : c.names)
            info.converterNames.add(CString(n));
        // The last name labels a failing case. Only the error's first line is compared.
        EXPECT_EQ(firstLine(info.parseConverterNames()), c.error) << c.names.back();
        if (c.error.empty()) {
            ASSERT_EQ(info.converters.getItemCount(), c.size);
            // Every successful case resolves component 0 to the same object, including the name
            // written without the "shared::" prefix.
            EXPECT_EQ(info.getConverter(0), shared->findObject("audio.paramcvt.num"));
        }
    }
    // The references found before a failure stay.
    CAudioParamInfo info;
    // The second name fails to resolve, yet the converter found for the first stays in converters,
    // so a failed parse can leave a partial list.
    info.elementSize = 2;
    info.converterNames.add(CString(Num));
    info.converterNames.add(CString(""));
    EXPECT_NE(firstLine(info.parseConverterNames()), "");
    EXPECT_EQ(info.converters.getItemCount(), 1);
}

TEST_F(ParamInfoTest, LimitTexts)
{
    struct Case {
        int size;
        int type;
        char const* minText;
        char const* maxText;
        std::string error;
        std::vector<double> min, max;
    };
    std::vector<Case> const cases{
        {2, 0, "0 1 2", "5 6", "", {0, 1000}, {5, 6000}}, // component 1 in kilo-units
        {2, 0, "   -1    0,5  ", "2.5  2", "", {-1, 500}, {2.5, 2000}},
        {1, 0, "2", "1", "", {2}, {1}},   // a falling range is accepted
        {1, 0, "abc", "1", "", {0}, {1}}, // the converter's fallback
        {2, 0, "0", "1 2", "Not enough minimum values defined 1 (should be 2).", {}, {}},
        {2, 0, "", "1 2", "Not enough minimum values defined 0 (should be 2).", {}, {}},
        {2, 0, "0 1", "5", "Not enough maximum values defined 1 (should be 2).", {0, 1000}, {}},
        {2, 0, "0 1", "5 1", "Zero default min-max values difference detected in element 1.", {0, 1000}, {5, 1000}},
        {1, 0, "0.0", "-0", "Zero default min-max values difference detected in element 0.", {0}, {0}},
        {1, 1, "0", "1", "", {0}, {8388608}},
        {1, 2, "", "", "", {0}, {8388608}},
    };
    for (auto const& c : cases) {
        CAudioParamInfo info;
        info.elementSize = c.size;
        info.dataType = c.type;
        info.converterNames.add(CString(Num));
        info.converterNames.add(CString(Khz));
        // parseConverterNames returns 0 on success. Both names are given, but only the first
        // elementSize of them are needed, so size 1 uses just Num.
        ASSERT_EQ(info.parseConverterNames(), 0);
        // The min and max lists are also checked after a failure. A bad min text leaves maxValues
        // empty, a bad max text keeps minValues, and a zero difference keeps both.
        EXPECT_EQ(firstLine(info.parseMinMaxValues(c.minText, c.maxText)), c.error) << c.minText;
        EXPECT_EQ(numbers(info.minValues), c.min) << c.minText;
        EXPECT_EQ(numbers(info.maxValues), c.max) << c.minText;
    }
}

TEST_F(ParamInfoTest, DefaultTexts)
{
    using Groups = std::vector<std::vector<double>>;
    struct Case {
        int size;
        char const* text;
        std::string error;
        Groups expected;
    };
    std::vector<Case> const cases{
        {1, "24", "", {{24}}},
        {1, "2,1,3", "", {{2, 1, 3}}},
        {1, "2.5", "", {{2.5}}},
        {1, "2,5", "", {{2, 5}}}, // ',' always separates elements
        {1, "0;1", "", {{0}, {1}}},
        {1, "500;-3", "", {{100}, {0}}}, // brought into the range
        {2, "1 2", "", {{1, 2}}},
        {2, "0 1,2 3;4 5", "", {{0, 1, 2, 3}, {4, 5}}},
        {2, "1 2,3", "Not enough default elements at pos 5.", {}},
        {2, "1 2;3 4,5", "Not enough default elements at pos 9.", {}},
        {2, "1 2 3", "Default values parsing error.", {}},
        {2, "1  2", "Default values parsing error.", {}},
        {1, "1 2", "Default values parsing error.", {}}, // one token for the converter
        {1, "", "Default values parsing error.", {}},
        {1, "1,", "Default values parsing error.", {}},
        {1, "1;", "Default values parsing error.", {}},
        {1, ",1", "Default values parsing error.", {}},
        {1, "1;;2", "Default values parsing error.", {}},
        {1, "abc", "Default values parsing error.", {}},
    };
    for (auto const& c : cases) {
        // Limits of 0 to 100 per component bring "500;-3" to 100 and 0. The reported error
        // position equals the length of the text in both cases, 5 and 9.
        CAudioParamInfo info = make(c.size, CAudioParamInfo::DataReal, {Num, Num}, c.size == 1 ? "0" : "0 0",
                                    c.size == 1 ? "100" : "100 100");
        EXPECT_EQ(firstLine(info.parseDefValues(c.text)), c.error) << c.text;
        if (c.error.empty()) {
            EXPECT_EQ(groups(info), c.expected) << c.text;
        }
    }
}

TEST_F(ParamInfoTest, DefaultTextsOfStringAndRawData)
{
    CAudioParamInfo text = make(1, CAudioParamInfo::DataString, {Num});
    // For string data the whole text, blanks included, is one token, stored as item 1.
    ASSERT_EQ(text.parseDefValues("Unnamed instance"), 0);
    EXPECT_EQ(groups(text), (std::vector<std::vector<double>>{{1}}));
    EXPECT_EQ(text.defData.getString(1), "Unnamed instance");

    // Tokens are kept as they stand, blanks included.
    ASSERT_EQ(text.parseDefValues(" a,b ;c"), 0);
    EXPECT_EQ(groups(text), (std::vector<std::vector<double>>{{1, 2}, {3}}));
    EXPECT_EQ(text.defData.getString(1), " a");
    EXPECT_EQ(text.defData.getString(2), "b ");
    EXPECT_EQ(text.defData.getString(3), "c");
    EXPECT_EQ(firstLine(text.parseDefValues("a,")), "Default values parsing error.");

    // Raw data also gets one item per token, but the item holds no bytes: its raw data has size 0,
    // yet the item exists.
    CAudioParamInfo raw = make(1, CAudioParamInfo::DataRaw, {Num});
    ASSERT_EQ(raw.parseDefValues("x;y"), 0);
    EXPECT_EQ(groups(raw), (std::vector<std::vector<double>>{{1}, {2}}));
    EXPECT_EQ(raw.defData.getRawData(2).getSize(), 0);
    EXPECT_NE(raw.defData.getItem(2), nullptr);
}

TEST_F(ParamInfoTest, PushDefValueTakesElementsInOrder)
{
    // pushDefValue takes the text, a group, an element and a component. A group or an element may
    // only be one already present or the next new one.
    CAudioParamInfo info = make(2, CAudioParamInfo::DataReal, {Num, Num}, "0 0", "9 9");
    EXPECT_FALSE(info.pushDefValue("1", 0, 0, 2)); // no such component
    EXPECT_FALSE(info.pushDefValue("1", 1, 0, 0)); // group 0 does not exist yet
    EXPECT_FALSE(info.pushDefValue("1", 0, 1, 0)); // skips element 0 of a new group
    EXPECT_TRUE(info.pushDefValue("1", 0, 0, 1));
    EXPECT_FALSE(info.pushDefValue("1", 0, 2, 0)); // skips element 1
    EXPECT_TRUE(info.pushDefValue("3", 0, 1, 0));
    EXPECT_TRUE(info.pushDefValue("2", 0, 0, 0));
    EXPECT_FALSE(info.pushDefValue("x", 0, 1, 1));
    // Component 1 of element 1 was never set, because "x" was refused, so it stays 0. That gives
    // the flat group 2, 1, 3, 0.
    EXPECT_EQ(groups(info), (std::vector<std::vector<double>>{{2, 1, 3, 0}}));
}

TEST_F(ParamInfoTest, RealRecordBytesAndRoundTrip)
{
    CAudioParamInfo info = realPair();
    EXPECT_EQ(groups(info), (std::vector<std::vector<double>>{{0.5, 1000, -1, 2000}, {0, 500}}));
    Bytes const bytes = stored(info);
    EXPECT_EQ(bytes, realPairRecord().bytes);

    CAudioParamInfo copy;
    // load must use up exactly the bytes store wrote. Storing the loaded copy again must give the
    // same bytes.
    VectorInput in(bytes);
    ASSERT_EQ(firstLine(copy.load(in)), "");
    EXPECT_EQ(in.pos, bytes.size());
    EXPECT_TRUE(copy.isDefined);
    // Converter names are looked up again while loading, so the copy refers to the same converter
    // objects as the original.
    EXPECT_EQ(copy.getConverter(1), info.getConverter(1));
    EXPECT_EQ(copy.converters.getItemCount(), 2);
    EXPECT_EQ(texts(copy.stateShortNames), std::vector<std::string>{"Of"});
    EXPECT_EQ(stored(copy), bytes);
}

TEST_F(ParamInfoTest, StringRecordGivesEveryNumberItsOwnItem)
{
    CAudioParamInfo info = stringOne();
    Bytes const bytes = stored(info);
    EXPECT_EQ(bytes, stringOneRecord().bytes);

    CAudioParamInfo copy;
    VectorInput in(bytes);
    ASSERT_EQ(firstLine(copy.load(in)), "");
    EXPECT_EQ(groups(copy), (std::vector<std::vector<double>>{{1, 2}, {3}}));
    EXPECT_EQ(copy.defData.getString(3), "ab");
    EXPECT_EQ(copy.minValues[0], 0);
    EXPECT_EQ(copy.maxValues[0], 8388608);
    EXPECT_TRUE(copy.isPersistent);
    EXPECT_EQ(stored(copy), bytes);

    // Item 3 named twice: two copies, ids 1 and 2, in record order.
    CAudioParamInfo twice = make(1, CAudioParamInfo::DataString, {Num});
    // Items x, y, z exist, but the group names item 3 twice: 2.6 rounds to 3. Store writes one
    // copy of "z" per number, renumbered 1 and 2, and unused items are left out.
    twice.defData.addString("x");
    twice.defData.addString("y");
    twice.defData.addString("z");
    twice.defValues.add().increaseCapacity(2);
    twice.defValues[0][0] = 3;
    twice.defValues[0][1] = 2.6; // rounds to 3
    twice.isDefined = true;
    Record r;
    r.i32(1).i32(0).i32(0).i32(0).str("").str("audio.params.p").str("").i32(1).i32(1).i32(0).i32(0);
    r.str(Num).f64(0).f64(8388608).i32(1);
    r.i32(2).i32(1).i32(1).str("z").i32(2).i32(1).str("z").i32(2).i32(1).i32(2).i32(0);
    EXPECT_EQ(stored(twice), r.bytes);
}

TEST_F(ParamInfoTest, UndefinedDescriptionAndVersions)
{
    CAudioParamInfo empty;
    // A description that is not defined is stored as a version word of 0 and nothing else.
    EXPECT_EQ(stored(empty), (Bytes{0, 0, 0, 0}));

    // Version 0 leaves the other fields as they were.
    CAudioParamInfo info = realPair();
    VectorInput zero(Bytes{0, 0, 0, 0});
    // Reading version 0 only clears isDefined. The names and defaults from realPair survive.
    EXPECT_EQ(info.load(zero), 0);
    EXPECT_FALSE(info.isDefined);
    EXPECT_EQ(info.visualName, "Pair");
    EXPECT_EQ(info.defValues.getItemCount(), 2);

    Record r = realPairRecord();
    // Only the version word changes. Loading stops with an error and still leaves isDefined false.
    r.patch("version", 2);
    VectorInput two(r.bytes);
    CAudioParamInfo other = realPair();
    EXPECT_EQ(firstLine(other.load(two)), "Unsupported data set version 2.");
    EXPECT_FALSE(other.isDefined);
}

TEST_F(ParamInfoTest, DamagedRecordsAreRefused)
{
    struct Case {
        char const* field;
        int value;
        bool stringRecord;
        // An empty error means the patched count was accepted and reading ran past the end of the
        // data, which gives "Short source.".
        std::string error; // empty: the end of the data; "*": any failure
    };
    std::vector<Case> const cases{
        {"size", 0, false, "Invalid element size 0 for data type 0 in the parameter description."},
        {"size", -1, false, "Invalid element size -1 for data type 0 in the parameter description."},
        {"size", 65, false, "Invalid element size 65 for data type 0 in the parameter description."},
        {"size", 2, true, "Invalid element size 2 for data type 1 in the parameter description."},
        {"type", 3, false, "Unknown data type 3 in the parameter description."},
        {"type", -1, false, "Unknown data type -1 in the parameter description."},
        {"groups", -1, false, "Invalid group count -1 in the parameter description."},
        {"groups", 0x7FFFFFFF, false, "Invalid group count 2147483647 in the parameter description."},
        {"groups", 4000, true, ""}, // within the cap: ends at the end of the data
        {"numbers", -2, false, "Invalid number count -2 in the parameter description."},
        {"numbers", 3, false, "Invalid number count 3 in the parameter description."}, // not whole elements
        {"numbers", 0x7FFFFFFE, false, "Invalid number count 2147483646 in the parameter description."},
        {"numbers", 1 << 20, false, ""},
        {"states", -1, false, "Invalid state count -1 in the parameter description."},
        {"states", 60000, false, ""},
        {"items", 1 << 30, true, "*"}, // runs into the ids and fails there
        {"numbers", 1 << 20, true, "Default value refers to item 0, which the parameter description does not hold."},
        {"id", 7, true, "Default value refers to item 7, which the parameter description does not hold."},
        {"id", 0, true, "Default value refers to item 0, which the parameter description does not hold."},
    };
    for (auto const& c : cases) {
        // Each case damages one count in a fresh copy and loads it over realPair. After any
        // failure, isDefined must be false and elementSize must stay within 1 to MaxElementSize.
        Record r = c.stringRecord ? stringOneRecord() : realPairRecord();
        // In the string record, a number count of 1 << 20 reads the ids 1, 2, 1 and 3, and then
        // the state count 0 as an id. Item 0 is refused before the data runs short.
        r.patch(c.field, c.value);
        CAudioParamInfo info = realPair();
        VectorInput in(r.bytes);
        long err = info.load(in);
        ASSERT_NE(err, 0) << c.field << " " << c.value;
        std::string const line = firstLine(err);
        if (c.error.empty()) {
            EXPECT_EQ(line, "Short source.") << c.field << " " << c.value;
        } else if (c.error != "*") {
            EXPECT_EQ(line, c.error);
        }
        EXPECT_FALSE(info.isDefined);
        EXPECT_GE(info.elementSize, 1);
        EXPECT_LE(info.elementSize, CAudioParamInfo::MaxElementSize);
    }

    // Converter names resolve on the reading side.
    Record r = realPairRecord();
    // Offset +4 skips the length prefix and +8 skips "shared::", so the first letter of "audio"
    // becomes 'X'. load reports the name as unresolved.
    r.bytes[r.at["converter"] + 4 + 8] = 'X'; // "shared::audio..." -> "shared::Xudio..."
    VectorInput in(r.bytes);
    CAudioParamInfo info;
    EXPECT_EQ(firstLine(info.load(in)), "Audio parameter converter 'shared::Xudio.paramcvt.num' not found.");
}

TEST_F(ParamInfoTest, EveryTruncatedRecordFails)
{
    for (Record const& r : {realPairRecord(), stringOneRecord()}) {
        // Every proper prefix, from zero bytes up to one byte short, must fail to load and leave
        // isDefined false.
        for (size_t n = 0; n < r.bytes.size(); ++n) {
            CAudioParamInfo info;
            VectorInput in(Bytes(r.bytes.begin(), r.bytes.begin() + n));
            long err = info.load(in);
            EXPECT_NE(err, 0) << n;
            isError(err);
            EXPECT_FALSE(info.isDefined);
        }
    }
}

TEST_F(ParamInfoTest, StoreReportsAFailingStream)
{
    for (CAudioParamInfo const& info : {realPair(), stringOne()}) {
        // The probe counts the write calls of a good store. Each write is then failed in turn, and
        // the same error must come back every time.
        VectorOutput probe;
        ASSERT_EQ(info.store(probe), 0);
        for (int failAt = 0; failAt < int(probe.writes.size()); ++failAt) {
            VectorOutput out;
            out.failAt = failAt;
            EXPECT_EQ(firstLine(info.store(out)), "Target refused the bytes.") << failAt;
        }
    }
}

TEST_F(ParamInfoTest, CopiesAreDeep)
{
    CAudioParamInfo source = stringOne();
    CAudioParamInfo copy;
    // The copy must own its items, groups and state names: the later changes to source do not show
    // in it. Converter references are shared, so both point to the same object.
    copy = source;
    source.defData.addString("later");
    source.defValues[0][0] = 9;
    source.stateNames.add(CString("x"));
    EXPECT_EQ(groups(copy), (std::vector<std::vector<double>>{{1, 2}, {3}}));
    EXPECT_EQ(copy.defData.getLastId(), 3);
    EXPECT_EQ(copy.defData.getString(2), "c");
    EXPECT_TRUE(copy.stateNames.isEmpty());
    EXPECT_EQ(copy.getConverter(0), source.getConverter(0));
    EXPECT_TRUE(copy.isDefined);

    // Both copy construction and self-assignment through a const reference must leave a
    // description that stores the same bytes as the original.
    CAudioParamInfo constructed(copy);
    const CAudioParamInfo& same = copy;
    copy = same;
    EXPECT_EQ(stored(constructed), stored(copy));
}

} // namespace
