// The definition-document compiler and dumper: source -> bytes -> source.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Tools/DocTestSupport.h"
#include "ziqdoc/DocCompiler.h"
#include "ziqdoc/DocDumper.h"

using namespace ziqdoc;
using ziq::test::Bytes;
using ziq::test::readDataFile;

namespace {

// Compiles and records a test failure, with the compiler's message, when compiling fails. The
// bytes are returned either way so that callers can compare them.
Bytes compile(std::string const& xml)
{
    Bytes out;
    std::string error;
    EXPECT_TRUE(compileDocument(xml, out, error)) << error;
    return out;
}

// Parses source into a tree and records a failure with the parser's message when parsing fails.
DocTree parse(std::string const& xml)
{
    DocTree tree;
    std::string error;
    EXPECT_TRUE(parseSource(xml, tree, error)) << error;
    return tree;
}

// Folds a read into one string: "accepted" when readBinary takes the bytes, or else its error, so
// that tests can look for message fragments.
std::string refusal(Bytes const& bytes)
{
    DocTree tree;
    std::string error;
    if (readBinary(bytes.data(), bytes.size(), tree, error))
        return "accepted";
    return error;
}

// Worked by hand from the layout: ten distinct texts in byte order, then the
// root's tag index and its record.
Bytes handExample()
{
    // The layout is all little-endian. It holds the string count, the pool size, one 32-bit offset
    // per string counted from byte 8, and the texts, each ended by a 0 byte. Then come the root's
    // tag index and the root's node.
    Bytes b;
    // u32 appends two u16 halves, low half first, so both helpers write little-endian.
    auto u16 = [&](unsigned v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // The length plus one keeps the ending 0 byte of each text.
    auto text = [&](char const* s) { b.insert(b.end(), s, s + std::char_traits<char>::length(s) + 1); };
    u32(10); // strings
    u32(82); // pool bytes: 40 of offsets, 42 of text
    // Each offset is the previous one plus the previous text's length and its 0 byte. For example,
    // "core:object" at 47 takes 12 bytes, so "item" starts at 59.
    for (unsigned offset : {40, 41, 43, 45, 47, 59, 64, 69, 71, 80})
        u32(offset);
    // The texts are in bytewise order, with the empty one first. Every index below refers to this
    // order: 6 is "root", 8 is "template" and 9 is "x".
    for (char const* s : {"", "1", "a", "b", "core:object", "item", "root", "t", "template", "x"})
        text(s);
    u32(6);                                         // at 90: root tag "root"
    b.push_back(0);                                 // at 94: object node
    u16(1), u16(2), u16(1);                         // one pair: a="1"
    u16(2);                                         // two children
    // A child record is its tag index, then its name index. The source's name attribute becomes
    // this name rather than a pair, which is why the node that follows has zero pairs.
    u16(5), u16(9);                                 // at 103: item "x"
    b.push_back(0), u16(0), u16(0);                 //   an empty node
    u16(8), u16(7);                                 // at 112: template "t"
    // Kind byte 1 marks a template, and 4 is its content tag. The body length 13 covers bytes 123
    // to 135: a 4-byte tag and a 9-byte object node.
    b.push_back(1), u16(4), u32(13);                //   kind 1, content "core:object", body length
    u32(4);                                         //   at 123: body: the content tag again
    b.push_back(0), u16(1), u16(3), u16(0), u16(0); // b="", no children
    return b;
}

// This is the source the bytes above encode. The template's single element supplies both its
// content tag and its body.
char const* const HandSource =
    "<root a=\"1\"><item name=\"x\"/><template name=\"t\"><core:object b=\"\"/></template></root>";

} // namespace

TEST(DocCompiler, SmallDocumentHasTheBytesWorkedByHand)
{
    Bytes expected = handExample();
    // 136 = 8 header bytes + 82 pool bytes + 4 for the root's tag + 42 for the root's node, which
    // runs from 94 to 135.
    ASSERT_EQ(expected.size(), 136u);
    EXPECT_EQ(compile(HandSource), expected);
    std::string xml, error;
    ASSERT_TRUE(dumpDocument(expected.data(), expected.size(), xml, error)) << error;
    // The dump indents two spaces per level and writes each empty element with a space before
    // "/>".
    EXPECT_EQ(xml, "<root a=\"1\">\n"
                   "  <item name=\"x\" />\n"
                   "  <template name=\"t\">\n"
                   "    <core:object b=\"\" />\n"
                   "  </template>\n"
                   "</root>\n");
}

TEST(DocCompiler, SampleComesBackAsItsTreeWithNestedTemplates)
{
    std::string source = readDataFile("documents/Nested.xml");
    DocTree tree = parse(source);

    // What the sample is about: a template three deep, "content" children,
    // repeated names, and values kept as written.
    EXPECT_EQ(tree.rootTag, "core:object");
    // Attributes keep their source order, and an empty value is still kept as a pair.
    EXPECT_EQ(tree.root.attributes,
              (std::vector<std::pair<std::string, std::string>>{
                  {"version", "3"}, {"title", "Réverb & <hall> \"größe\""}, {"empty", ""}, {"off", "false"}}));
    // A nested template appears as a child whose name is the template's name and whose node
    // carries isTemplate and the tag of its single element.
    DocChild const& main = tree.root.children.at(0);
    EXPECT_EQ(main.node.children.at(0).tag, "content");
    EXPECT_EQ(main.node.children.at(0).node.attributes.at(0).second, "first line\nsecond\ttabbed");
    DocChild const& button = main.node.children.at(1);
    ASSERT_TRUE(button.node.isTemplate);
    EXPECT_EQ(button.name, "ui:button");
    EXPECT_EQ(button.node.contentTag, "ui:button-base");
    DocChild const& label = button.node.children.at(0);
    ASSERT_TRUE(label.node.isTemplate);
    EXPECT_EQ(label.node.contentTag, "ui:textview");
    EXPECT_EQ(label.node.children.at(0).node.contentTag, "ui:view");
    EXPECT_EQ(button.node.children.at(1).tag, "content");

    Bytes bytes = compile(source);
    DocTree back;
    std::string error;
    ASSERT_TRUE(readBinary(bytes.data(), bytes.size(), back, error)) << error;
    // The round trip is checked three ways. The bytes read back as the same tree, the written
    // source parses to that tree, and compiling it again gives identical bytes.
    EXPECT_EQ(back, tree);
    std::string dumped = writeSource(back);
    EXPECT_EQ(parse(dumped), tree);
    EXPECT_EQ(compile(dumped), bytes);
}

TEST(DocCompiler, StringPoolIsSortedUniqueAndStartsEmpty)
{
    Bytes b = compile(readDataFile("documents/Nested.xml"));
    // Reads a little-endian 32-bit value at a byte offset, as the layout stores its counts and
    // offsets.
    auto u32 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
    uint32_t count = u32(0), poolSize = u32(4);
    ASSERT_GT(count, 20u);
    std::string previous;
    // The texts start right after count offsets of 4 bytes each, just as the 10 strings of the
    // hand example start at 40.
    uint32_t expectedOffset = 4 * count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = u32(8 + 4 * i);
        ASSERT_EQ(offset, expectedOffset) << "string " << i;
        // Offsets are relative to byte 8, where the offset table begins, so each text is read at 8
        // + offset.
        std::string s(reinterpret_cast<char const*>(&b[8 + offset]));
        if (i == 0)
            EXPECT_EQ(s, "");
        else
            EXPECT_LT(previous, s) << "string " << i; // bytewise, so also distinct
        previous = s;
        // Texts are packed without gaps: the next offset is this one plus the text's length and
        // its 0 byte.
        expectedOffset += uint32_t(s.size() + 1);
    }
    // After the last text, the running offset must equal the declared pool size.
    EXPECT_EQ(expectedOffset, poolSize);
}

TEST(DocCompiler, SourceFormsRoundTrip)
{
    char const* const sources[] = {
        "<root/>",
        "<template><core:object a=\"1\"><x name=\"n\"/></core:object></template>", // root holds a template
        "<r a=\"tab\tis space in source\" b=\"&#13;&#10;&#9;\" c=\"&lt;&amp;&gt;'&quot;\" d=\"日本\"/>",
        "<r><a name=\"\"/><b/><a name=\"a\"/><a name=\"a\"/></r>",             // empty and repeated names
        "<r><template name=\"t\"><c name=\"kept as a pair\"/></template></r>", // a body may carry "name"
    };
    for (char const* source : sources) {
        DocTree tree = parse(source);
        std::string xml, error;
        Bytes bytes = compile(source);
        ASSERT_TRUE(dumpDocument(bytes.data(), bytes.size(), xml, error)) << source << ": " << error;
        // The trees are compared rather than the text, since the dump rewrites spacing and
        // indentation, as the hand example shows.
        EXPECT_EQ(parse(xml), tree) << source << "\n" << xml;
    }
}

TEST(DocCompiler, BadSourcesAreRefusedWithTheirLine)
{
    struct Case {
        char const* source;
        char const* message;
    } const cases[] = {
        {"<r><a></r>", "line 1: Start-end tags mismatch"},
        {"", "No document element found"},
        {"<r/><s/>", "nothing but the root element"},
        {"<r>\n  <a>text</a></r>", "line 2: <a>: text inside an element"},
        {"<r a=\"1\" a=\"2\"/>", "attribute \"a\" appears twice"},
        {"<r>\n\n<template><x/></template></r>", "line 3: <template>: a template needs a non-empty \"name\""},
        {"<r><template name=\"\"><x/></template></r>", "non-empty \"name\""},
        {"<r><template name=\"t\" extra=\"1\"><x/></template></r>", "no attribute but \"name\""},
        {"<r><template name=\"t\"><x/><y/></template></r>", "exactly one element"},
        {"<r><template name=\"t\"/></r>", "exactly one element"},
        {"<r><template name=\"t\">words<x/></template></r>", "text inside a template"},
        {"<r><template name=\"t\"><template name=\"u\"><x/></template></template></r>", "content cannot be a template"},
        {"<template name=\"t\"><x/></template>", "the root template takes no attributes"},
    };
    for (Case const& c : cases) {
        Bytes out;
        std::string error;
        EXPECT_FALSE(compileDocument(c.source, out, error)) << c.source;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.source << " -> " << error;
    }

    std::string deep;
    // This builds MaxDepth + 2 nested elements, counting the root, one level past what the
    // compiler accepts.
    for (int i = 0; i <= MaxDepth + 1; ++i)
        deep += "<a>";
    for (int i = 0; i <= MaxDepth + 1; ++i)
        deep += "</a>";
    Bytes out;
    std::string error;
    EXPECT_FALSE(compileDocument(deep, out, error));
    EXPECT_NE(error.find("deeper than"), std::string::npos) << error;
}

TEST(DocDumper, EveryTruncationIsRefused)
{
    Bytes good = handExample();
    // Every proper prefix, from 0 to 135 bytes, must fail, so no field may be read before the
    // bytes left have been checked.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + ptrdiff_t(n));
        EXPECT_NE(refusal(cut), "accepted") << n << " bytes";
    }
}

TEST(DocDumper, DamagedFieldsAreRefused)
{
    // Each case gives the byte offset of one field in the hand example and the bytes written over
    // it. For example, 89 is the last text's 0 byte, so "x" loses its end.
    struct Case {
        char const* what;
        size_t at; // where the field starts in the hand example
        std::vector<uint8_t> bytes;
        char const* message; // nullptr: still accepted
    } const cases[] = {
        {"string count beyond the pool", 0, {0xFF, 0xFF, 0, 0}, "do not fit in a pool of 82 bytes"},
        {"pool size past the end", 4, {0xE8, 3, 0, 0}, "offset 8: the string pool's size 1000 runs past the end"},
        {"offset past the pool", 20, {82, 0, 0, 0}, "offset 20: string 3 begins at 82, outside"},
        {"offset into the offsets", 8, {4, 0, 0, 0}, "string 0 begins at 4, outside the pool's text area"},
        {"last string unended", 89, {'y'}, "string 9 has no ending 0 byte"},
        {"root tag index", 90, {10, 0, 0, 0}, "offset 90: the root's tag index 10 is not below the string count 10"},
        {"attribute name index", 97, {10, 0}, "offset 97: an attribute's name: string index 10"},
        {"child name index", 105, {0xFF, 0xFF}, "a child's name: string index 65535"},
        {"template body past the end", 119, {14, 0, 0, 0}, "body length 14 runs past the end (13 bytes left)"},
        {"template body 2 GB", 119, {0, 0, 0, 0x80}, "body length 2147483648"},
        {"template body too short", 119, {12, 0, 0, 0}, "left in a template's body"},
        {"template body not an object", 127, {1}, "offset 127: a template's body is not an object node"},
        {"template record under a class tag",
         112,
         {5, 0},
         "offset 116: a template record stands under the tag \"item\""},
        {"object node tagged template", 103, {8, 0}, "an entry tagged \"template\" holds an object node"},
        {"child tag not a name", 103, {1, 0}, "a child's tag \"1\" cannot be written as XML"},
        {"content tag is template", 117, {8, 0}, "content cannot be a template"},
        {"any kind but 0 is a template", 116, {2}, nullptr},
        {"body tag never read", 123, {0xFF, 0xFF, 0xFF, 0xFF}, nullptr},
    };
    for (Case const& c : cases) {
        Bytes bytes = handExample();
        // The new bytes overwrite the field in place, leaving the rest of the 136 bytes as worked
        // by hand. For example, at 20 sits string 3's offset, which is set to 82, the pool's end.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + ptrdiff_t(c.at));
        std::string error = refusal(bytes);
        // A null message marks a change that must still be accepted. Kind 2 counts as a template
        // just as 1 does, and the body's leading tag is not checked.
        if (!c.message)
            EXPECT_EQ(error, "accepted") << c.what;
        else
            EXPECT_NE(error.find(c.message), std::string::npos) << c.what << " -> " << error;
    }
    Bytes longer = handExample();
    longer.push_back(0);
    // A single trailing byte must be refused, and its offset is 136, the hand example's full
    // length.
    EXPECT_NE(refusal(longer).find("offset 136: 1 bytes follow the root's record"), std::string::npos);
}

TEST(DocDumper, TreesTheSourceCannotExpressAreRefused)
{
    // These trees are ones the compiler never produces. writeBinary must accept each one, while
    // readBinary must refuse it, so that any tree the reader accepts can be written back as
    // source.
    auto refusedTree = [](DocTree const& tree) {
        Bytes bytes;
        std::string error;
        EXPECT_TRUE(writeBinary(tree, bytes, error)) << error;
        return refusal(bytes);
    };
    DocTree base = parse("<r><c name=\"n\"/><template name=\"t\"><x/></template></r>");

    DocTree dup = base;
    dup.root.attributes = {{"a", "1"}, {"a", "2"}};
    EXPECT_NE(refusedTree(dup).find("\"a\" appears twice"), std::string::npos);

    DocTree namePair = base;
    // Child 0's name "n" lives in its record, so a pair that is also called "name" would clash
    // when written as an attribute.
    namePair.root.children[0].node.attributes = {{"name", "other"}};
    EXPECT_NE(refusedTree(namePair).find("\"name\" pair"), std::string::npos);

    DocTree badName = base;
    badName.root.attributes = {{"a b", "1"}};
    EXPECT_NE(refusedTree(badName).find("\"a b\" cannot be written as XML"), std::string::npos);

    DocTree badRoot = base;
    badRoot.rootTag = "";
    EXPECT_NE(refusedTree(badRoot).find("the root's tag \"\" cannot be written"), std::string::npos);

    DocTree unnamed = base;
    // Child 1 is the template; the source form demands a non-empty template name, so an empty one
    // cannot be written back.
    unnamed.root.children[1].name = "";
    EXPECT_NE(refusedTree(unnamed).find("a template has an empty name"), std::string::npos);

    DocTree deep;
    deep.rootTag = "r";
    DocNode* node = &deep.root;
    // This places MaxDepth + 1 children below the root, the same depth the compiler refuses in the
    // source test.
    for (int i = 0; i <= MaxDepth; ++i) {
        node->children.push_back(DocChild{"a", "", DocNode()});
        node = &node->children.back().node;
    }
    EXPECT_NE(refusedTree(deep).find("nest deeper than"), std::string::npos);
}

// Random damage to a real document: refused or read, never a read out of
// bounds (the sanitizer build checks), and what is read can be written back.
TEST(DocDumper, RandomDamageIsRefusedOrReadSafely)
{
    Bytes good = compile(readDataFile("documents/Nested.xml"));
    // The fixed seed makes every run damage the same bytes, so a failing round can be repeated by
    // its number.
    std::mt19937 random(1234);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = good;
        // One to four random bytes are overwritten. Every third round also truncates to a random
        // length below the full size.
        int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = uint8_t(random());
        if (round % 3 == 0)
            bytes.resize(random() % bytes.size());
        DocTree tree;
        std::string error;
        // A refusal must explain itself. A tree that is accepted must survive being written as
        // source and parsed again unchanged.
        if (!readBinary(bytes.data(), bytes.size(), tree, error)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++accepted;
        EXPECT_EQ(parse(writeSource(tree)), tree) << "round " << round;
    }
    EXPECT_GT(accepted, 0); // damage to texts alone still reads
}
