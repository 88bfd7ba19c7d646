/*
 * Table-driven tests of CObject path lookup on the fixed tree that SetUp builds, sketched in the
 * comment on the fixture. findObjectInternal is checked for relative and absolute paths, "^"
 * parent steps, "/" restarts, "#" index suffixes, objects that forward through their "target"
 * attribute, and "shared::" paths into the shared tree. buildObjectName and expandObjectName must
 * compose names without following targets, and descendsFrom must match whole name segments. The
 * helpers find and at turn results into full names, so that a miss reads "<null>" and the shared
 * root reads "<shared>".
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CObject.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// What find returns on a miss; a case expecting None expects no object.
constexpr char const* None = "<null>";

// root
//   plugin { modMain { io-params }, param-collector }
//   a (core:shortcut) { sc -> /plugin.modMain, sx -> x { x }, bare, loop1 <-> loop2 }
//   p { knob, knob#1, knob#3 }
//   x1 { popup-list-params, x2 { x3 { x4 } } }
// shared: is { button }
class CObjectPathTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        root = makeRoot();
        CObject* plugin = add(root, "plugin");
        add(add(plugin, "modMain"), "io-params");
        add(plugin, "param-collector");
        CObject* a = add(root, "a", "core:shortcut");
        target(add(a, "sc"), "/plugin.modMain");
        CObject* sx = add(a, "sx");
        // sx targets the relative path "x" and also has a child x, and "a.sx" resolves to
        // "a.sx.x", so the target is resolved from sx itself.
        target(sx, "x");
        add(sx, "x");
        add(a, "bare");
        // loop1 and loop2 target each other and never reach a plain object, so both lookups
        // through them miss.
        target(add(a, "loop1"), "/a.loop2");
        target(add(a, "loop2"), "/a.loop1");
        CObject* p = add(root, "p");
        add(p, "knob");
        // knob, knob#1 and knob#3 with no knob#2, so that the index cases can tell a position from
        // a filed suffix.
        add(p, "knob#1");
        add(p, "knob#3");
        CObject* x1 = add(root, "x1");
        add(x1, "popup-list-params");
        add(add(add(x1, "x2"), "x3"), "x4");
        add(add(shared, "is"), "button");
    }

    // ASSERT inside a void helper only leaves the helper, so a failed set fails the test but SetUp
    // goes on.
    static void target(CObject* o, char const* path) { ASSERT_EQ(o->setAttribute("target", CString(path), true), 0); }

    CObject* at(char const* fullName) const
    {
        // EXPECT rather than ASSERT: a bad name fails the test, and its null result makes find
        // return None.
        CObject* o = root->findObjectInternal(fullName);
        EXPECT_NE(o, nullptr) << fullName;
        return o;
    }

    std::string find(char const* from, char const* path) const
    {
        CObject* o = from ? at(from) : root;
        CObject* found = o ? o->findObjectInternal(path) : nullptr;
        if (!found)
            return None;
        if (found == shared)
            return "<shared>";
        return narrow(found->getFullName());
    }

    CObject* root = nullptr;
};

} // namespace

TEST_F(CObjectPathTest, LookupTable)
{
    struct Case {
        char const* from; // full name; null for the root
        char const* path;
        char const* found; // full name of the result
    };
    // A path with no leading dot resolves from the root, and the part after "/" is resolved from
    // the root. "#+n" counts positions from the first knob and "#-n" from the last, so "#-0" and a
    // bare "#" give knob#3 and "#+3" runs past the three knobs. A plain number is the filed
    // suffix, so "#2" misses and "#0" is the base knob.
    Case const cases[] = {
        {"plugin.modMain", "", None},
        {"plugin.modMain", ".", "plugin.modMain"},
        {"plugin.modMain", "..", "plugin.modMain"},
        {"plugin.modMain", "^", "plugin"},
        {nullptr, "^", None},
        {"x1.x2.x3.x4", "^^^popup-list-params", "x1.popup-list-params"},
        {"x1.x2.x3.x4", "plugin.param-collector", "plugin.param-collector"},
        {"x1.x2.x3.x4", "/plugin.param-collector", "plugin.param-collector"},
        {"p.knob", "x/plugin", "plugin"},
        {"plugin.modMain", ".a^param-collector", "plugin.param-collector"},
        {"plugin.modMain", "a^io-params", None},
        {"plugin.modMain", ".io-params.", "plugin.modMain.io-params"},
        {"plugin.modMain", "plugin..modMain", "plugin.modMain"},
        {nullptr, "plugin.nothing", None},
        {nullptr, "p.knob", "p.knob"},
        {"p", ".knob#0", "p.knob"},
        {"p", ".knob#", "p.knob#3"},
        {"p", ".knob#-0", "p.knob#3"},
        {"p", ".knob#+1", "p.knob#1"},
        {"p", ".knob#-1", "p.knob#1"},
        {"p", ".knob#+3", None},
        {"p", ".knob#-3", None},
        {"p", ".knob#2", None},
        {"p", ".knob#x", None},
        {"p", ".knob#+", None},
        {"p", ".knob#-", None},
        {"p", ".knob#0x3", "p.knob#3"},
        {"p", ".knob#$3", "p.knob#3"},
        {"p", ".knob##3", "p.knob#3"},
        {"p", ".knob#+0", "p.knob"},
        {"p", ".nob", None},
        // Shortcuts.
        {nullptr, "a.sc.io-params", "plugin.modMain.io-params"},
        {nullptr, "a.sc", "plugin.modMain"},
        {nullptr, "a.sc.", "plugin.modMain"},
        {nullptr, "a.sx", "a.sx.x"},
        {nullptr, "a.bare", "a.bare"},
        {nullptr, "a.bare.x", None},
        {nullptr, "a.loop1", None},
        {nullptr, "a.loop1.x", None},
        // The shared tree.
        {"p", "shared::", "<shared>"},
        {"p", "shared::is.button", "is.button"},
        {"p", "shared::is/plugin", "plugin"},
        {"p", "shared:", None},
    };
    for (auto const& c : cases)
        EXPECT_EQ(find(c.from, c.path), c.found) << (c.from ? c.from : "<root>") << " : " << c.path;
}

TEST_F(CObjectPathTest, TenShortcutHopsAreFollowedTheEleventhIsNot)
{
    // chain0 -> chain1 -> ... ; the last one names a plain object.
    CObject* a = at("a");
    for (int i = 0; i < 11; ++i) {
        // chain0 to chain9 each target the next and chain10 targets /plugin, so reaching plugin
        // takes ten hops from chain1 and eleven from chain0.
        CString next = i < 10 ? CString("/a.chain") + CString::itos(i + 1, 0, 10) : CString("/plugin");
        ASSERT_EQ(add(a, ("chain" + std::to_string(i)).c_str())->setAttribute("target", next, true), 0);
    }
    EXPECT_EQ(find(nullptr, "a.chain1"), "plugin"); // ten hops
    EXPECT_EQ(find(nullptr, "a.chain0"), None);     // eleven
}

TEST_F(CObjectPathTest, NoSharedTreeMeansNoSharedPaths)
{
    // Without a shared object, shared paths neither resolve nor build; it is reassigned before the
    // last check, which needs it.
    CObject::SharedObject.detach();
    EXPECT_EQ(find("p", "shared::is.button"), None);
    EXPECT_EQ(narrow(root->buildObjectName("shared::is.button")), "");
    CObject::SharedObject = shared;
    EXPECT_EQ(narrow(root->buildObjectName("shared::is.button")), "is.button");
}

TEST_F(CObjectPathTest, BuildObjectNameTable)
{
    struct Case {
        char const* from;
        char const* path;
        char const* name;
    };
    // Names are built from the text and need not exist: "^^" from plugin.modMain climbs past the
    // root and gives "". Unknown segments such as ".x^y/z" are kept as written, while a bare "#"
    // still expands to the highest existing knob#3.
    Case const cases[] = {
        {"plugin.modMain", ".nothing", "plugin.modMain.nothing"},
        {"plugin.modMain", "nothing", "nothing"},
        {"plugin.modMain", "plugin.modMain.io-params.", "plugin.modMain.io-params"},
        {"plugin.modMain", "^", "plugin"},
        {"plugin.modMain", "^^", ""},
        {nullptr, "^", ""},
        {nullptr, "", ""},
        {"p", ".knob#", "p.knob#3"},
        {"p", ".knob#7.x^y/z", "p.knob#7.x^y/z"},
        {"p", "^plugin.modMain.later", "plugin.modMain.later"},
        // Through a shortcut, not through its target.
        {nullptr, "a.sc.io-params", "a.sc.io-params"},
        {nullptr, "a.sc", "a.sc"},
        {"p", "shared::", ""},
        {"p", "shared::is.nothing", "is.nothing"},
        {"p", "shared::nothing", "nothing"},
    };
    for (auto const& c : cases) {
        CObject* o = c.from ? at(c.from) : root;
        EXPECT_EQ(narrow(o->buildObjectName(c.path)), c.name) << (c.from ? c.from : "<root>") << " : " << c.path;
    }
}

TEST_F(CObjectPathTest, ExpandAndDescendByName)
{
    // Starts as "stale" to show that the output is overwritten, and emptied when nothing matches.
    CString out("stale");
    at("p")->expandObjectName(".knob#", out);
    EXPECT_EQ(narrow(out), "p.knob#3");
    at("p")->expandObjectName(".none", out);
    EXPECT_EQ(narrow(out), "");

    CObject* main = at("plugin.modMain");
    CObject* plugin = at("plugin");
    EXPECT_TRUE(main->descendsFrom("plugin"));
    EXPECT_FALSE(plugin->descendsFrom("plugin"));
    EXPECT_TRUE(plugin->descendsFromOrEqual("plugin"));
    // The empty name counts as an ancestor of every object, and the root is equal to it.
    EXPECT_TRUE(main->descendsFrom(""));
    EXPECT_TRUE(root->descendsFromOrEqual(""));
    // Names match by whole segments: "plugin.mod" is not an ancestor of modMain, and pluginx.a
    // does not descend from plugin despite the shared prefix.
    EXPECT_FALSE(main->descendsFrom("plugin.mod"));
    CObject* pluginx = add(root, "pluginx");
    EXPECT_FALSE(add(pluginx, "a")->descendsFrom("plugin"));
}

TEST_F(CObjectPathTest, WidePathsMatchNarrowNames)
{
    // The wide-string overload must reach the same objects as the narrow names, shared paths
    // included.
    EXPECT_EQ(root->findObjectInternal(wideOf("plugin.modMain.io-params")), at("plugin.modMain.io-params"));
    EXPECT_EQ(root->findObjectInternal(wideOf("shared::is.button")), shared->findObjectInternal("is.button"));
}
