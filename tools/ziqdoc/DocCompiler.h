#pragma once
// Compiles the XML source of a definition document to its binary form.
//
// Source form: an element's name is its class tag; a child element's
// attribute "name" is the name it is filed under and its other attributes
// are its attribute pairs, in document order; every attribute of the root
// element is a pair. <template name="N"> holds exactly one element, whose
// name is the template's content tag and whose attributes and children form
// the template's body. Text inside elements is refused.
//
// Binary form: string 0 is the empty string, each distinct text is stored
// once and the texts are sorted bytewise; templates are records of kind 1.
#include <string>
#include <vector>

#include "ziqdoc/DocTree.h"

namespace ziqdoc {

// XML text to tree; false with a message (naming the source line) in error.
bool parseSource(std::string const& xml, DocTree& tree, std::string& error);
// Tree to the compiled bytes; false when a count or size overflows its field.
bool writeBinary(DocTree const& tree, std::vector<unsigned char>& out, std::string& error);
// Both steps.
bool compileDocument(std::string const& xml, std::vector<unsigned char>& out, std::string& error);

} // namespace ziqdoc
