#pragma once
// The record that marks an object as a run-time template: the raw body of a
// template element of a compiled document, kept unparsed until an instance
// is made from it.
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectStringMap.h"

namespace ziq {

class CObject::CTemplateData : public CCheckedObject {
public:
    ~CTemplateData() override = default;

    // The body: a u32 tag index, then an object node record.
    CXMLCursor bodyCursor() const { return CXMLCursor(body, bodyLength); }

    CBuffer<unsigned char, 48, CZiqMemAllocator> buffer; // the body's copy, when not in place
    bool inPlace = false;                                // the body lies in the document's memory
    unsigned char const* body = nullptr;
    int bodyLength = 0;
    CString contentTag;                 // instances are created with this class tag
    CPtrKeeperRef<CStringMap*> strings; // the body's indices address these
};

} // namespace ziq
