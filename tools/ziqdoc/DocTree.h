#pragma once
// A definition document as a tree, the form both the compiler and the
// dumper go through: XML source <-> tree <-> compiled bytes.
#include <string>
#include <utility>
#include <vector>

namespace ziqdoc {

struct DocChild;

// An object node, or a template record whose body node it describes.
struct DocNode {
    bool isTemplate = false;
    std::string contentTag;                                      // templates only: the class tag of instances
    std::vector<std::pair<std::string, std::string>> attributes; // in document order
    std::vector<DocChild> children;

    bool operator==(DocNode const&) const = default;
};

struct DocChild {
    std::string tag; // "template" exactly when the node is a template
    std::string name;
    DocNode node;

    bool operator==(DocChild const&) const = default;
};

struct DocTree {
    std::string rootTag;
    DocNode root;

    bool operator==(DocTree const&) const = default;
};

// The element and attribute name that mark a template in the source.
inline constexpr char const* TemplateTag = "template";
inline constexpr char const* NameAttribute = "name";

// Deeper trees are refused both ways, so neither side can run out of stack.
inline constexpr int MaxDepth = 256;

// The text a compiled document may decode, as the framework's loader
// bounds it: 4 bytes per pool byte and 64 KiB, at most 16 MiB, both for its
// strings together and for the texts its records name. A pool whose offsets
// all point at one long text stays small on disk only.
inline constexpr long long TextPerPoolByte = 4;
inline constexpr long long TextAllowance = 64 * 1024;
inline constexpr long long MaxText = 16 * 1024 * 1024;

inline long long textLimitFor(unsigned long long poolSize)
{
    unsigned long long const limit = TextPerPoolByte * poolSize + TextAllowance;
    return limit < (unsigned long long)MaxText ? (long long)limit : MaxText;
}

} // namespace ziqdoc
