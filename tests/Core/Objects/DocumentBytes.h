#pragma once
// Compiled definition documents written byte by byte, so that tests can make
// any record (kind 2, a root template, damaged fields) and know where each
// field lies. Texts get pool indices in first-use order; index 0 is "".
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ziqtest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class DocBytes {
public:
    uint16_t text(std::string const& t)
    {
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == t)
                return uint16_t(i);
        texts.push_back(t);
        return uint16_t(texts.size() - 1);
    }

    DocBytes& u8(uint32_t v) { return put(v, 1); }
    DocBytes& u16(uint32_t v) { return put(v, 2); }
    DocBytes& u32(uint32_t v) { return put(v, 4); }

    // Kind 0, the attribute count and pairs; the child count comes next.
    DocBytes& node(Pairs const& attributes)
    {
        u8(0).u16(uint32_t(attributes.size()));
        for (auto const& [name, value] : attributes)
            u16(text(name)).u16(text(value));
        return *this;
    }
    DocBytes& leaf(Pairs const& attributes = {}) { return node(attributes).u16(0); }
    DocBytes& children(int count) { return u16(uint32_t(count)); }
    DocBytes& entry(std::string const& tag, std::string const& name) { return u16(text(tag)).u16(text(name)); }

    // Opens a template record: the body (the content tag index again, then
    // an object node) follows; endTemplate fills in its length.
    size_t beginTemplate(std::string const& contentTag, uint32_t kind = 1)
    {
        u8(kind).u16(text(contentTag));
        size_t const at = nodes.size();
        u32(0).u32(text(contentTag));
        return at;
    }
    DocBytes& endTemplate(size_t at)
    {
        uint32_t const length = uint32_t(nodes.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            nodes[at + i] = uint8_t(length >> (8 * i));
        return *this;
    }
    // A child entry holding a template whose body is a leaf.
    DocBytes& templateLeaf(std::string const& name, std::string const& contentTag, Pairs const& attributes)
    {
        entry("template", name);
        size_t const at = beginTemplate(contentTag);
        return leaf(attributes).endTemplate(at);
    }

    // The pool: N offsets, then the texts each ended by a 0 byte.
    std::vector<uint8_t> pool() const
    {
        std::vector<uint8_t> out;
        uint32_t offset = uint32_t(4 * texts.size());
        for (auto const& t : texts) {
            putLE(out, offset, 4);
            offset += uint32_t(t.size() + 1);
        }
        for (auto const& t : texts) {
            out.insert(out.end(), t.begin(), t.end());
            out.push_back(0);
        }
        return out;
    }
    // Where the root's tag index lies in the finished document; the root's
    // record follows it.
    size_t rootTagAt() const { return 8 + pool().size(); }

    std::vector<uint8_t> bytes(uint32_t rootTagIndex = 0) const
    {
        std::vector<uint8_t> pooled = pool();
        std::vector<uint8_t> out;
        putLE(out, uint32_t(texts.size()), 4);
        putLE(out, uint32_t(pooled.size()), 4);
        out.insert(out.end(), pooled.begin(), pooled.end());
        putLE(out, rootTagIndex, 4);
        out.insert(out.end(), nodes.begin(), nodes.end());
        return out;
    }

    std::vector<std::string> texts{""};
    std::vector<uint8_t> nodes;

private:
    DocBytes& put(uint32_t v, int n)
    {
        putLE(nodes, v, n);
        return *this;
    }
    static void putLE(std::vector<uint8_t>& out, uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
};

inline void patchLE(std::vector<uint8_t>& doc, size_t at, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        doc[at + i] = uint8_t(v >> (8 * i));
}

} // namespace ziqtest
