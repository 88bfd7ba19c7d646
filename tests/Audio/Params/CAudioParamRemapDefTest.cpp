/*
 * Tests the definition that reads parameter remapping pairs from its orig and new attributes and
 * from its content text, and the static check that refuses a pair whose chain of names would never
 * end. The fixture registers the class under its tag so that makeDef can build it. read returns
 * both the pairs kept and the failure message, so a test sees what survives an error. The cycle
 * check is tested twice: against written maps, and against a plain walk on many random maps.
 */
#include "Audio/Params/CAudioParamRemapDef.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "Audio/DefinitionTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioParamRemapDef;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Narrows each stored pair to std::string, keeping the order in which the pairs were added.
Pairs pairsOf(CAudioParamRemapDef const& def)
{
    Pairs out;
    for (int i = 0; i < def.remappings.getItemCount(); ++i)
        out.emplace_back(narrow(def.remappings[i].first), narrow(def.remappings[i].second));
    return out;
}

class CAudioParamRemapDefTest : public DefinitionFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first, then the class is registered with its create and handler
        // functions, which makeDef needs to find the tag.
        DefinitionFixture::SetUp();
        registerClasses(
            {{CAudioParamRemapDef::Tag, &CAudioParamRemapDef::create, &CAudioParamRemapDef::registerHandlers}});
    }

    // The pairs read and the message of the failure ("" when none).
    std::pair<Pairs, std::string> read(Attrs const& attrs, std::vector<std::string> const& contents)
    {
        // makeDef can hand back the definition even when it fails. The pairs read before the error
        // are then returned with the message, as in "a = b; c", which keeps a to b.
        CAudioParamRemapDef* def = nullptr;
        long err = makeDef(def, CAudioParamRemapDef::Tag, attrs, contents);
        EXPECT_NE(def, nullptr);
        std::string message = messageOf(err);
        return {def ? pairsOf(*def) : Pairs(), message};
    }
};

TEST_F(CAudioParamRemapDefTest, ContentTable)
{
    // The attribute pair comes first, and an empty new attribute adds none. The table shows that
    // unspaced "a=b" needs no closing semicolon, while a spaced pair that is not closed is
    // refused. Pairs that come after a cycle are not kept.
    struct Case {
        Attrs attrs;
        std::vector<std::string> contents;
        Pairs pairs;
        std::string error;
    } const cases[] = {
        {{{"orig", "x"}, {"new", "y"}}, {}, {{"x", "y"}}, ""},
        {{{"orig", "x"}, {"new", "y"}}, {"a = b;"}, {{"x", "y"}, {"a", "b"}}, ""},
        // orig and new are taken as they are.
        {{{"orig", " x"}, {"new", "y "}}, {}, {{" x", "y "}}, ""},
        {{{"orig", "x"}, {"new", ""}}, {}, {}, "No remappings defined."},
        {{}, {}, {}, "No remappings defined."},
        {{}, {"", "a=b"}, {{"a", "b"}}, ""},
        {{}, {""}, {}, "No remappings defined."},
        {{}, {"a = b; c = d;"}, {{"a", "b"}, {"c", "d"}}, ""},
        {{}, {"a = b"}, {}, "Invalid remapping string 'a = b' defined."},
        {{}, {"a=b"}, {{"a", "b"}}, ""},
        {{}, {"a=b c=d"}, {{"a", "b"}, {"c", "d"}}, ""},
        {{}, {"a==b"}, {{"a", "b"}}, ""},
        {{}, {"a=b=c"}, {}, "Invalid remapping string 'a=b=c' defined."},
        {{}, {"=b"}, {}, "Invalid remapping string '=b' defined."},
        {{}, {"a = b; c"}, {{"a", "b"}}, "Invalid remapping string 'a = b; c' defined."},
        {{}, {"a = b; "}, {{"a", "b"}}, "Invalid remapping string 'a = b; ' defined."},
        {{}, {"a = b;", "c = d;"}, {{"a", "b"}, {"c", "d"}}, ""},
        // A side of blanks alone names no parameter.
        {{}, {"a = ; c = d;"}, {}, "Invalid remapping string 'a = ; c = d;' defined."},
        {{}, {"a = b;  = d;"}, {{"a", "b"}}, "Invalid remapping string 'a = b;  = d;' defined."},
        // Chains that come back to a name would never end a lookup.
        {{}, {"a = a;"}, {}, "Remapping 'a' to 'a' leads back to 'a'."},
        {{}, {"a = b; b = a;"}, {{"a", "b"}}, "Remapping 'b' to 'a' leads back to 'b'."},
        {{}, {"a = b; b = c; c = a; d = e;"}, {{"a", "b"}, {"b", "c"}}, "Remapping 'c' to 'a' leads back to 'c'."},
        {{{"orig", "x"}, {"new", "y"}}, {"y = x;"}, {{"x", "y"}}, "Remapping 'y' to 'x' leads back to 'y'."},
        {{}, {"a = b;", "b = a;"}, {{"a", "b"}}, "Remapping 'b' to 'a' leads back to 'b'."},
        {{{"orig", "x"}, {"new", "x"}}, {}, {}, "Remapping 'x' to 'x' leads back to 'x'."},
        // A later pair for the same name replaces the earlier one, as the
        // collector's entry does: b -> a -> c ends.
        {{}, {"a = b; a = c; b = a;"}, {{"a", "b"}, {"a", "c"}, {"b", "a"}}, ""},
        {{}, {"a = b; b = c; d = b;"}, {{"a", "b"}, {"b", "c"}, {"d", "b"}}, ""},
    };
    for (auto const& c : cases) {
        // The contents are joined in brackets only to label a failing case in the trace.
        std::string text;
        for (auto const& t : c.contents)
            text += "[" + t + "]";
        SCOPED_TRACE(text);
        auto const [pairs, error] = read(c.attrs, c.contents);
        EXPECT_EQ(pairs, c.pairs);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(CAudioParamRemapDefTest, OnlyContentChildrenCount)
{
    CAudioParamRemapDef* def = nullptr;
    // A content child under the "core:object" tag is not read as remapping text, so no pair is
    // found.
    EXPECT_EQ(messageOf(makeDef(def, CAudioParamRemapDef::Tag, {}, {"p = q;"}, "core:object")),
              "No remappings defined.");
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->remappings.isEmpty());
}

// Product texts use names with dots, hyphens and a leading '^', and these stay part of the name.
// The empty orig and new attributes add no pair.
TEST_F(CAudioParamRemapDefTest, ProductRemappings)
{
    struct Case {
        std::string text;
        size_t count;
        std::pair<std::string, std::string> first, last;
    } const cases[] = {
        {"modQXReverb.pre-delay = predelay; modQXReverb.space = space; modQXReverb.time = time; "
         "modQXReverb.width = width; modQXReverb.damp-lo = damplo; modQXReverb.damp-hi = damphi; "
         "modQXReverb.op-count = mode-params.op-count; modQXReverb.vol-ramp = mode-params.vol-ramp; "
         "modQXReverb.delay-ramp = mode-params.delay-ramp; modQXReverb.len-ramp = mode-params.len-ramp; "
         "modQXReverb.cross-gain = mode-params.cross-gain; modQXReverb.ramp-type = mode-params.ramp-type; "
         "modQXReverb.makeup-gain = mode-params.makeup-gain; modEQ.gain = eq-gain; modWetGain.gain = wetgain; "
         "modDryGain.gain = drygain; modDryGain.mute = drymute;",
         17,
         {"modQXReverb.pre-delay", "predelay"},
         {"modDryGain.mute", "drymute"}},
        {"group-solo = ^io-params.channel-group-solo;",
         1,
         {"group-solo", "^io-params.channel-group-solo"},
         {"group-solo", "^io-params.channel-group-solo"}},
        {"enable = ^bypass-enable;", 1, {"enable", "^bypass-enable"}, {"enable", "^bypass-enable"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const [pairs, error] = read({{"orig", ""}, {"new", ""}}, {c.text});
        EXPECT_EQ(error, "");
        ASSERT_EQ(pairs.size(), c.count);
        EXPECT_EQ(pairs.front(), c.first);
        EXPECT_EQ(pairs.back(), c.last);
    }
}

// The map and pair as texts: "b>c c>a" and "a>b".
bool cycleOf(std::string const& map, std::string const& pair)
{
    // Builds the map from entries separated by blanks. Each entry is split at its first '>', and a
    // later entry for the same name overwrites the earlier one.
    ziq::CMap<ziq::CString, ziq::CString> remaps;
    size_t pos = 0;
    while (pos < map.size()) {
        size_t end = map.find(' ', pos);
        std::string entry = map.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        size_t gt = entry.find('>');
        remaps[entry.substr(0, gt).c_str()] = entry.substr(gt + 1).c_str();
        pos = end == std::string::npos ? map.size() : end + 1;
    }
    size_t gt = pair.find('>');
    // The pair text is split the same way. Its left side is the old name and its right side is the
    // new name passed to the check.
    return CAudioParamRemapDef::isRemapCycle(remaps, pair.substr(0, gt).c_str(), pair.substr(gt + 1).c_str());
}

TEST(CAudioParamRemapCycle, AddingAPairThatComesBackIsACycle)
{
    // Adding a pair replaces any entry the old name already has. Adding "a>b" over "a>x x>y"
    // follows only from b. A loop reached from the new name counts as a cycle even when it never
    // returns to the old name.
    struct Case {
        char const* map;
        char const* pair;
        bool cycle;
    } const cases[] = {
        {"", "a>a", true},
        {"", "a>b", false},
        {"b>a", "a>b", true},
        {"b>c c>a", "a>b", true},
        {"b>c c>d", "a>b", false},
        // The old name's own entry is replaced, never followed.
        {"a>x x>y", "a>b", false},
        {"b>a a>c", "a>b", true},
        // A loop already there (not made through this check) also never ends.
        {"c>d d>c", "a>c", true},
        {"c>d d>e e>d", "a>c", true},
        {"c>d d>e e>d", "a>x", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(cycleOf(c.map, c.pair), c.cycle) << c.map << " + " << c.pair;
}

// The plain reading: follow the chain from the new name, with the old name
// mapping to the new one, until it ends or a name comes round again.
bool plainCycle(std::map<char, char> remaps, char oldName, char newName)
{
    // The map is taken by value, so setting the old name's entry changes only this copy. It
    // mirrors the replacement that the check assumes.
    remaps[oldName] = newName;
    std::set<char> passed{oldName};
    char name = newName;
    for (;;) {
        // Any name met twice ends the walk as a cycle, and the old name counts as already passed.
        // So "c>d d>c" plus "a>c" is a cycle without ever coming back to a.
        if (!passed.insert(name).second)
            return true;
        auto it = remaps.find(name);
        if (it == remaps.end())
            return false;
        name = it->second;
    }
}

TEST(CAudioParamRemapCycle, AgreesWithAPlainWalkOnRandomMaps)
{
    // A fixed seed makes a failing round repeat. Eight letters and up to eight entries make
    // collisions and loops common, and a repeated source letter overwrites the entry in both maps
    // alike.
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> letter(0, 7);
    std::uniform_int_distribution<int> size(0, 8);
    for (int round = 0; round < 3000; ++round) {
        std::map<char, char> plain;
        ziq::CMap<ziq::CString, ziq::CString> remaps;
        for (int n = size(rng); n > 0; --n) {
            char from = char('a' + letter(rng)), to = char('a' + letter(rng));
            plain[from] = to;
            remaps[ziq::CString(std::string(1, from).c_str())] = std::string(1, to).c_str();
        }
        char oldName = char('a' + letter(rng)), newName = char('a' + letter(rng));
        // plainCycle receives its own copy of the map. Both checks see the same entries before the
        // pair is added.
        bool plainResult = plainCycle(plain, oldName, newName);
        // The plain walk also meets loops that do not pass the old name:
        // those are cycles for the check as well.
        EXPECT_EQ(
            CAudioParamRemapDef::isRemapCycle(remaps, std::string(1, oldName).c_str(), std::string(1, newName).c_str()),
            plainResult)
            << round;
    }
}

} // namespace
} // namespace ziqtest
