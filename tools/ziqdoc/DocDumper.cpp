/*
 * Decodes a compiled document into a DocTree and prints a tree as indented XML in the compiler's
 * source form. BinaryReader moves one cursor, pos, through the bytes. Every read asks room for its
 * bytes below a limit: the buffer's end, or the end of the enclosing template body. The first
 * failure sets error to a message with a byte offset and unwinds with false. The reader loads the
 * string pool, then the root's tag index, then the records depth-first. One text budget is charged
 * for the pool's strings, and again for every text a record names. The reader also refuses trees
 * that writeElement could not write as source the compiler accepts.
 */
#include "ziqdoc/DocDumper.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

namespace ziqdoc {

namespace {

// Element and attribute names the source form can carry: what an XML
// parser reads back as one name.
bool isXmlName(std::string const& s)
{
    // Letters, '_', ':' or any byte of 0x80 and up may start a name, and digits, '-' and '.' may
    // follow it, so "a-1" passes while "1a" and "" fail.
    auto start = [](unsigned char c) {
        return c >= 0x80 || c == '_' || c == ':' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if (s.empty() || !start(s[0]))
        return false;
    for (unsigned char c : s)
        if (!start(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.')
            return false;
    return true;
}

class BinaryReader {
public:
    BinaryReader(unsigned char const* data, size_t size, std::string& error) : data(data), size(size), error(error) {}

    bool read(DocTree& tree)
    {
        uint32_t count, poolSize, rootTag;
        if (!u32(count, size, "the string count") || !u32(poolSize, size, "the string pool's size"))
            return false;
        // pos is 8 here, after the two header fields, and the pool starts there.
        if (poolSize > size - pos)
            return fail("the string pool's size " + std::to_string(poolSize) + " runs past the end (" +
                        std::to_string(size - pos) + " bytes left)");
        // Widened to 64 bits so a huge count cannot wrap: 0x40000000 strings need a 4 GiB table,
        // which is 0 in 32 bits.
        if (uint64_t(count) * 4 > poolSize)
            return fail("the offsets of " + std::to_string(count) + " strings do not fit in a pool of " +
                        std::to_string(poolSize) + " bytes");
        if (!strings(count, poolSize))
            return false;
        // strings reads through a pointer without moving pos, so the cursor skips the pool here.
        pos += poolSize;
        // strings spent the budget on the pool's texts, so it is refilled for what the records
        // name: a 100-byte pool allows 4 * 100 + 65536 = 65936 bytes.
        textLimit = textLeft = textLimitFor(poolSize);
        if (!u32(rootTag, size, "the root's tag index"))
            return false;
        if (rootTag >= texts.size())
            return fail("the root's tag index " + std::to_string(rootTag) + " is not below the string count " +
                            std::to_string(texts.size()),
                        pos - 4);
        tree.rootTag = texts[rootTag];
        if (!elementName(tree.rootTag, "the root's tag", pos - 4))
            return false;
        size_t recordAt = pos;
        if (!record(tree.root, size, 0))
            return false;
        // The root is a template record exactly when its tag is "template", as the source form
        // needs.
        if (tree.root.isTemplate != (tree.rootTag == TemplateTag))
            return inexpressible(recordAt, tree.rootTag);
        if (pos != size)
            return fail(std::to_string(size - pos) + " bytes follow the root's record");
        return true;
    }

private:
    bool strings(uint32_t count, uint32_t poolSize)
    {
        unsigned char const* pool = data + pos;
        textLeft = textLimitFor(poolSize);
        texts.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            // Stays inside the pool because count * 4 was checked against poolSize.
            uint32_t offset = uint32_t(pool[4 * i]) | uint32_t(pool[4 * i + 1]) << 8 | uint32_t(pool[4 * i + 2]) << 16 |
                              uint32_t(pool[4 * i + 3]) << 24;
            // Strings begin after the offset table and end with a 0 inside the pool.
            if (offset < uint64_t(count) * 4 || offset >= poolSize)
                return fail("string " + std::to_string(i) + " begins at " + std::to_string(offset) +
                                ", outside the pool's text area",
                            pos + 4 * size_t(i));
            // The search stops at the pool's end, so a text cannot run on into the records.
            void const* end = std::memchr(pool + offset, 0, poolSize - offset);
            if (!end)
                return fail("string " + std::to_string(i) + " has no ending 0 byte inside the pool",
                            pos + 4 * size_t(i));
            // The length leaves out the 0 byte. Offsets may share or overlap texts, and each
            // string is charged in full.
            long long const length = static_cast<unsigned char const*>(end) - (pool + offset);
            if ((textLeft -= length) < 0)
                return fail("the strings of a pool of " + std::to_string(poolSize) + " bytes come to more than " +
                                std::to_string(textLimitFor(poolSize)) + " bytes of text",
                            pos + 4 * size_t(i));
            texts.emplace_back(reinterpret_cast<char const*>(pool + offset), size_t(length));
        }
        return true;
    }

    // A node record, which must end at or before `limit`.
    bool record(DocNode& node, size_t limit, int depth)
    {
        if (depth > MaxDepth)
            return fail("records nest deeper than " + std::to_string(MaxDepth) + " levels");
        uint8_t kind;
        if (!u8(kind, limit, "a record's kind"))
            return false;
        // Any other kind is read as the content tag index, a 32-bit body length, then a body that
        // must end exactly that many bytes later.
        if (kind == 0)
            return objectNode(node, limit, depth);

        // Any kind but 0 is a template record; the source form writes them all as 1.
        uint32_t length, bodyTag;
        if (!text(node.contentTag, limit, "a template's content tag") ||
            !elementName(node.contentTag, "a template's content tag", pos - 2) ||
            !u32(length, limit, "a template's body length"))
            return false;
        // pos - 6 steps back over the length and the content tag index, to that index.
        if (node.contentTag == TemplateTag)
            return fail("a template's content cannot be a template", pos - 6);
        // The body must fit before the enclosing limit, and a length above INT32_MAX exceeds what
        // the writer produces.
        if (length > INT32_MAX || length > limit - pos)
            return fail("a template's body length " + std::to_string(length) + " runs past the end (" +
                            std::to_string(limit - pos) + " bytes left)",
                        pos - 4);
        // Everything inside the body is read against bodyEnd, so no child record runs past it.
        size_t bodyEnd = pos + length;
        // The body's leading tag index is never read by a loader; only its room is checked.
        if (!u32(bodyTag, bodyEnd, "a template body's tag index"))
            return false;
        size_t bodyAt = pos;
        uint8_t bodyKind;
        if (!u8(bodyKind, bodyEnd, "a template body's kind"))
            return false;
        // The body's kind byte is consumed here, so objectNode starts at the attribute count.
        if (bodyKind != 0)
            return fail("a template's body is not an object node", bodyAt);
        node.isTemplate = true;
        if (!objectNode(node, bodyEnd, depth))
            return false;
        if (pos != bodyEnd)
            return fail(std::to_string(bodyEnd - pos) + " bytes of a template's body follow its node");
        return true;
    }

    // Attribute names must be XML names and unique within the node, since writeElement turns each
    // one into an XML attribute. Each child needs an XML-name tag and a record that ends before
    // limit.
    bool objectNode(DocNode& node, size_t limit, int depth)
    {
        uint16_t count;
        if (!u16(count, limit, "an attribute count"))
            return false;
        std::set<std::string> names;
        for (uint16_t i = 0; i < count; ++i) {
            std::string name, value;
            size_t at = pos;
            if (!text(name, limit, "an attribute's name") || !text(value, limit, "an attribute's value"))
                return false;
            if (!isXmlName(name))
                return fail("the attribute name \"" + name + "\" cannot be written as XML", at);
            if (!names.insert(name).second)
                return fail("the attribute \"" + name + "\" appears twice in one node", at);
            node.attributes.emplace_back(std::move(name), std::move(value));
        }
        if (!u16(count, limit, "a child count"))
            return false;
        // Grown child by child: a count is only believed as far as records follow.
        for (uint16_t i = 0; i < count; ++i) {
            // Entries grow only as bytes are read, so a count of 65535 with little data behind it
            // fails at the first missing byte.
            DocChild& child = node.children.emplace_back();
            size_t at = pos;
            if (!text(child.tag, limit, "a child's tag") || !elementName(child.tag, "a child's tag", at) ||
                !text(child.name, limit, "a child's name"))
                return false;
            size_t recordAt = pos;
            if (!record(child.node, limit, depth + 1))
                return false;
            // A template's pairs go on its inner element, so only object children can clash with
            // the "name" attribute written for their entry.
            if (child.node.isTemplate != (child.tag == TemplateTag))
                return inexpressible(recordAt, child.tag);
            // The child's name is written as its attribute "name".
            for (auto const& pair : child.node.attributes)
                if (!child.node.isTemplate && pair.first == NameAttribute)
                    return fail("a child carries a \"name\" pair besides its entry's name", recordAt);
            // The compiler refuses a template without a non-empty name, so this one could not be
            // written back.
            if (child.node.isTemplate && child.name.empty())
                return fail("a template has an empty name", at);
        }
        return true;
    }

    bool inexpressible(size_t at, std::string const& tag)
    {
        return fail(tag == TemplateTag ? "an entry tagged \"template\" holds an object node"
                                       : "a template record stands under the tag \"" + tag + "\"",
                    at);
    }

    bool elementName(std::string const& name, char const* what, size_t at)
    {
        return isXmlName(name) || fail(std::string(what) + " \"" + name + "\" cannot be written as XML", at);
    }

    // Each lookup charges the text's full length again, so naming one long string many times still
    // exhausts the budget.
    bool text(std::string& out, size_t limit, char const* what)
    {
        uint16_t index;
        if (!u16(index, limit, what))
            return false;
        if (index >= texts.size())
            return fail(std::string(what) + ": string index " + std::to_string(index) +
                            " is not below the string count " + std::to_string(texts.size()),
                        pos - 2);
        if ((textLeft -= (long long)texts[index].size()) < 0)
            return fail("the records name more than " + std::to_string(textLimit) + " bytes of text", pos - 2);
        out = texts[index];
        return true;
    }

    bool u8(uint8_t& v, size_t limit, char const* what)
    {
        if (!room(1, limit, what))
            return false;
        v = data[pos++];
        return true;
    }
    bool u16(uint16_t& v, size_t limit, char const* what)
    {
        if (!room(2, limit, what))
            return false;
        v = uint16_t(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return true;
    }
    bool u32(uint32_t& v, size_t limit, char const* what)
    {
        if (!room(4, limit, what))
            return false;
        v = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
            uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool room(size_t n, size_t limit, char const* what)
    {
        // pos never passes limit, because every read checks room first and every body ends within
        // its enclosing limit, so this subtraction cannot wrap.
        if (limit - pos >= n)
            return true;
        // A limit below size means the read was bounded by a template body.
        return fail(std::string("truncated: ") + what + " needs " + std::to_string(n) + " bytes, " +
                    std::to_string(limit - pos) + " left" + (limit < size ? " in a template's body" : ""));
    }

    bool fail(std::string const& message, size_t at = SIZE_MAX)
    {
        error = "offset " + std::to_string(at == SIZE_MAX ? pos : at) + ": " + message;
        return false;
    }

    unsigned char const* data;
    size_t size;
    size_t pos = 0;
    std::string& error;
    std::vector<std::string> texts;
    long long textLimit = 0;
    long long textLeft = 0; // of the strings' text, then of what the records name
};

// Attributes come first, then children in order. A child's name becomes the attribute "name" only
// when it is non-empty, and the compiler reads a missing one back as "". A template child gets an
// inner element, tagged with the content tag, that holds the body.
void writeElement(pugi::xml_node xml, DocNode const& node)
{
    for (auto const& [name, value] : node.attributes)
        xml.append_attribute(name.c_str()).set_value(value.c_str());
    for (DocChild const& child : node.children) {
        pugi::xml_node element = xml.append_child(child.tag.c_str());
        if (!child.name.empty())
            element.append_attribute(NameAttribute).set_value(child.name.c_str());
        if (child.node.isTemplate)
            writeElement(element.append_child(child.node.contentTag.c_str()), child.node);
        else
            writeElement(element, child.node);
    }
}

} // namespace

bool readBinary(unsigned char const* data, size_t size, DocTree& tree, std::string& error)
{
    // Cleared first; after a failure the tree holds whatever was decoded before the error.
    tree = DocTree();
    return BinaryReader(data, size, error).read(tree);
}

std::string writeSource(DocTree const& tree)
{
    pugi::xml_document doc;
    // For a template root, the outer element carries the "template" tag and the body goes under a
    // child named after the content tag.
    pugi::xml_node root = doc.append_child(tree.rootTag.c_str());
    if (tree.root.isTemplate)
        root = root.append_child(tree.root.contentTag.c_str());
    writeElement(root, tree.root);
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

bool dumpDocument(unsigned char const* data, size_t size, std::string& xml, std::string& error)
{
    DocTree tree;
    if (!readBinary(data, size, tree, error))
        return false;
    xml = writeSource(tree);
    return true;
}

} // namespace ziqdoc
