#pragma once
// Reads a compiled definition document back, for inspection and tests.
//
// The bytes are untrusted: every count, offset, index and length is checked
// before it is used, and a document that is malformed, or that the source
// form cannot express, is refused with a message naming the byte offset.
#include <cstddef>
#include <string>

#include "ziqdoc/DocTree.h"

namespace ziqdoc {

// Compiled bytes (the payload, without a resource's length prefix) to tree.
bool readBinary(unsigned char const* data, size_t size, DocTree& tree, std::string& error);
// Tree to XML in the compiler's source form.
std::string writeSource(DocTree const& tree);
// Both steps.
bool dumpDocument(unsigned char const* data, size_t size, std::string& xml, std::string& error);

} // namespace ziqdoc
