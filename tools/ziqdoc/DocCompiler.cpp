/*
 * Turns XML source text into a DocTree, and a DocTree into the compiled byte image. SourceReader
 * walks the pugixml nodes depth-first and fills each DocNode's attribute pairs and named DocChild
 * entries. It stops at the first problem with a message naming a source line, which it derives
 * from the parser's byte offset. BinaryWriter gathers every distinct text into a sorted set and
 * writes the string pool and the root's tag index. It then writes the records depth-first, with
 * each text as an index into that pool. compileDocument runs the two steps in that order and stops
 * at the first failure.
 */
#include "ziqdoc/DocCompiler.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

namespace ziqdoc {

namespace {

class SourceReader {
public:
    explicit SourceReader(std::string const& text) : text(text) {}

    // Attribute "name" is dropped from the pairs unless allAttributesArePairs is set, because for
    // an ordinary child it becomes the DocChild's name instead; the root and template bodies keep
    // it as a pair. The first failure returns false and leaves node partly filled.
    bool element(pugi::xml_node xml, DocNode& node, bool allAttributesArePairs, int depth)
    {
        // The root is depth 0 and each nested element or template body adds one, so a 257th level
        // below the root is refused.
        if (depth > MaxDepth)
            return fail(xml, "elements nest deeper than " + std::to_string(MaxDepth) + " levels");
        if (!checkAttributes(xml))
            return false;
        for (pugi::xml_attribute a : xml.attributes())
            if (allAttributesArePairs || std::strcmp(a.name(), NameAttribute))
                node.attributes.emplace_back(a.name(), a.value());
        for (pugi::xml_node child : xml.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                return fail(child, "text inside an element; write it as an attribute (\"value\" for a content child)");
            if (child.type() != pugi::node_element)
                continue;
            DocChild entry;
            entry.tag = child.name();
            if (entry.tag == TemplateTag) {
                pugi::xml_attribute name = child.attribute(NameAttribute);
                // empty() catches a missing attribute and the second test catches an empty value.
                if (name.empty() || !*name.value())
                    return fail(child, "a template needs a non-empty \"name\"");
                // A sibling attribute on either side means "name" is not the only one.
                if (name.next_attribute() || name.previous_attribute())
                    return fail(child, "a template takes no attribute but \"name\"");
                entry.name = name.value();
                // templateRecord passes depth + 1 on to the body, so a template nests exactly as
                // deep as an ordinary child would.
                if (!templateRecord(child, entry.node, depth))
                    return false;
            } else {
                // A missing "name" gives an empty string, so such a child is filed under "".
                entry.name = child.attribute(NameAttribute).value();
                if (!element(child, entry.node, false, depth + 1))
                    return false;
            }
            node.children.push_back(std::move(entry));
        }
        return true;
    }

    // A template element: its one element child is the body.
    bool templateRecord(pugi::xml_node xml, DocNode& node, int depth)
    {
        pugi::xml_node body;
        for (pugi::xml_node child : xml.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                return fail(child, "text inside a template");
            if (child.type() != pugi::node_element)
                continue;
            if (body)
                return fail(child, "a template holds exactly one element");
            body = child;
        }
        if (!body)
            return fail(xml, "a template holds exactly one element");
        if (!std::strcmp(body.name(), TemplateTag))
            return fail(body, "a template's content cannot be a template");
        node.isTemplate = true;
        node.contentTag = body.name();
        return element(body, node, true, depth + 1);
    }

    bool fail(pugi::xml_node at, std::string const& message)
    {
        // Text nodes have no element name, so the message names the enclosing element.
        pugi::xml_node element = at.type() == pugi::node_element ? at : at.parent();
        error = "line " + std::to_string(lineOf(at.offset_debug())) + ": <" + element.name() + ">: " + message;
        return false;
    }

    int lineOf(ptrdiff_t offset) const
    {
        if (offset < 0)
            return 0;
        size_t end = std::min(size_t(offset), text.size());
        return 1 + int(std::count(text.begin(), text.begin() + ptrdiff_t(end), '\n'));
    }

    std::string error;

private:
    // XML forbids repeated attributes, and the parser lets them through.
    bool checkAttributes(pugi::xml_node xml)
    {
        std::set<std::string> seen;
        for (pugi::xml_attribute a : xml.attributes())
            if (!seen.insert(a.name()).second)
                return fail(xml, std::string("attribute \"") + a.name() + "\" appears twice");
        return true;
    }

    std::string const& text;
};

class BinaryWriter {
public:
    BinaryWriter(std::vector<unsigned char>& out, std::string& error) : out(out), error(error) {}

    bool write(DocTree const& tree)
    {
        // Seeding the empty string puts it first in the sorted set, so it always gets index 0.
        std::set<std::string> texts{std::string()};
        collect(tree.root, texts);
        texts.insert(tree.rootTag);
        // Indices are 16 bits wide, so 65536 texts (0 to 65535) is the most that fits.
        if (texts.size() > 65536)
            return fail("the document has " + std::to_string(texts.size()) +
                        " distinct texts; an index reaches only 65536");

        // The pool is the offset table, 4 bytes per text, plus each text and its 0 byte: for the
        // texts "" and "a" that is 8 + 1 + 2 = 11, with offsets 8 and 9.
        uint64_t tableSize = 4 * uint64_t(texts.size()), poolSize = tableSize;
        for (std::string const& t : texts)
            poolSize += t.size() + 1;
        if (poolSize > INT32_MAX)
            return fail("the texts take more than 2 GB");

        out.clear();
        u32(uint32_t(texts.size()));
        u32(uint32_t(poolSize));
        uint32_t offset = uint32_t(tableSize);
        uint16_t index = 0;
        for (std::string const& t : texts) {
            u32(offset);
            offset += uint32_t(t.size() + 1);
            // The set is walked in the same order for the offsets, the indices and the texts, so
            // index i names the i-th offset.
            indices.emplace(t, index++);
        }
        for (std::string const& t : texts)
            out.insert(out.end(), t.c_str(), t.c_str() + t.size() + 1);
        // Unlike every other text reference, the root's tag index is written as 32 bits.
        u32(indices.at(tree.rootTag));
        return node(tree.root);
    }

private:
    // Gathers every text a record will look up, so indices.at in str finds each one; the root tag
    // is added by the caller.
    static void collect(DocNode const& node, std::set<std::string>& texts)
    {
        if (node.isTemplate)
            texts.insert(node.contentTag);
        for (auto const& [name, value] : node.attributes) {
            texts.insert(name);
            texts.insert(value);
        }
        for (DocChild const& child : node.children) {
            texts.insert(child.tag);
            texts.insert(child.name);
            collect(child.node, texts);
        }
    }

    // A template record is kind 1, the content tag index, a 32-bit body length, then the body: the
    // content tag index again as 32 bits, then an object node. The length counts from that 32-bit
    // index to the object node's end.
    bool node(DocNode const& n)
    {
        if (!n.isTemplate)
            return objectNode(n);
        out.push_back(1);
        str(n.contentTag);
        size_t lengthAt = out.size();
        // A placeholder, because the body's length is known only after it is written; it is
        // patched in little-endian below.
        u32(0);
        size_t bodyAt = out.size();
        u32(indices.at(n.contentTag));
        if (!objectNode(n))
            return false;
        size_t length = out.size() - bodyAt;
        if (length > INT32_MAX)
            return fail("the template with content \"" + n.contentTag + "\" is longer than 2 GB");
        for (int i = 0; i < 4; ++i)
            out[lengthAt + i] = static_cast<unsigned char>(length >> (8 * i));
        return true;
    }

    // An object node is kind 0 and a 16-bit attribute count with name and value indices. A 16-bit
    // child count follows, then each child's tag and name indices with its own record.
    bool objectNode(DocNode const& n)
    {
        if (n.attributes.size() > 65535 || n.children.size() > 65535)
            return fail("a node has more than 65535 attributes or children");
        out.push_back(0);
        u16(uint16_t(n.attributes.size()));
        for (auto const& [name, value] : n.attributes) {
            str(name);
            str(value);
        }
        u16(uint16_t(n.children.size()));
        for (DocChild const& child : n.children) {
            str(child.tag);
            str(child.name);
            if (!node(child.node))
                return false;
        }
        return true;
    }

    void u16(uint16_t v)
    {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void str(std::string const& text) { u16(indices.at(text)); }

    bool fail(std::string const& message)
    {
        error = message;
        return false;
    }

    std::vector<unsigned char>& out;
    std::string& error;
    std::map<std::string, uint16_t> indices;
};

} // namespace

bool parseSource(std::string const& xml, DocTree& tree, std::string& error)
{
    // The tree is cleared first; after a failure it may hold a partly read document.
    tree = DocTree();
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    SourceReader reader(xml);
    if (!parsed) {
        error = "line " + std::to_string(reader.lineOf(parsed.offset)) + ": " + parsed.description();
        return false;
    }
    pugi::xml_node root = doc.document_element();
    bool ok = bool(root);
    if (!ok)
        reader.error = "the source has no root element";
    for (pugi::xml_node n : doc.children())
        if (ok && n != root && n.type() != pugi::node_comment && n.type() != pugi::node_pi &&
            n.type() != pugi::node_declaration && n.type() != pugi::node_doctype)
            ok = reader.fail(n, "nothing but the root element may stand at the top");
    if (ok) {
        tree.rootTag = root.name();
        // A non-template root keeps all its attributes as pairs, since it is filed under no name;
        // a template root goes through templateRecord at depth 0.
        if (tree.rootTag != TemplateTag)
            ok = reader.element(root, tree.root, true, 0);
        else if (root.first_attribute())
            // The loaded object itself holds the template: no entry carries a name.
            ok = reader.fail(root, "the root template takes no attributes");
        else
            ok = reader.templateRecord(root, tree.root, 0);
    }
    if (!ok)
        error = reader.error;
    return ok;
}

bool writeBinary(DocTree const& tree, std::vector<unsigned char>& out, std::string& error)
{
    return BinaryWriter(out, error).write(tree);
}

bool compileDocument(std::string const& xml, std::vector<unsigned char>& out, std::string& error)
{
    DocTree tree;
    return parseSource(xml, tree, error) && writeBinary(tree, out, error);
}

} // namespace ziqdoc
