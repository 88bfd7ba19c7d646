/*
 * Loads a tree of objects from a compiled definition document. loadDocument reads the string pool
 * and then the node data, reading in place for module resources and copying otherwise. It hands a
 * cursor to loadXMLDataInner, which reads one node record: a kind byte, attributes as pairs of
 * string indices, then children, each created by tag and name and loaded recursively. A nonzero
 * kind makes the node a template: loadTemplateRecord keeps its body unparsed, together with a
 * counted reference to the string map, for applyTemplateBody to replay. The cursor carries the
 * nesting depth and the text budget across the whole walk.
 */
#include <cstring>

#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectStringMap.h"
#include "Core/Objects/CObjectTemplate.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CResourceReader.h"

namespace ziq {

namespace {

CString number(long long value)
{
    return CString::itos(value, 0, 10);
}

} // namespace

// The context is fullName of the object being loaded, so this only works inside members.
#define ZIQ_MALFORMED(what) (createDocumentError(ZIQ_SOURCE_PATH, __LINE__, fullName, (what)))

long CObject::loadXMLData(CString const& name, bool doInit)
{
    // The product's documents come from the module alone: a file of that
    // name in whatever folder the host runs in is never read.
    if (!CResourceReader::MemoryResList.findNode(name))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                               "@ziqstr_CObject_loadXMLData_NotEmbedded Definition document '%1' is not an embedded "
                               "resource.",
                               name);
    CResourceReader reader;
    if (long err = reader.open(name))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // An embedded resource lives as long as the module: read in place.
    if (long err = loadDocument(reader, doInit, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// A file's bytes are copied, since they do not stay in memory after the load.
long CObject::loadXMLDataFile(CString const& path, bool doInit)
{
    CFileReader file;
    if (long err = file.open(path, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = loadDocument(file, doInit, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CObject::loadXMLDataFrom(CPosInputStream& stream, bool doInit)
{
    if (long err = loadDocument(stream, doInit, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The map starts with one reference held by this keeper. Template records add their own, so the
// map outlives the load when templates keep it.
long CObject::loadDocument(CPosInputStream& stream, bool doInit, bool moduleBytes)
{
    CPtrKeeperRef<CStringMap*> strings(new CStringMap);
    CBuffer<unsigned char, 48, CZiqMemAllocator> nodes; // the node data of a streamed document
    CXMLCursor cursor;
    bool inPlace = false;
    int position = 0, size = 0;
    // Without a data pointer, even a module resource takes the copying path.
    unsigned char const* data = moduleBytes ? stream.getDataPtr() : nullptr;
    if (data) {
        if (long err = stream.getPositionInt32(position))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = stream.getSizeInt32(size))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // The cursor spans the size − position bytes that the stream has not yet delivered.
        cursor = CXMLCursor(data, size - position);
        if (long err = strings->readInPlace(cursor))
            return ZIQ_PASS_OBJECT_ERROR(err);
        inPlace = true;
    } else {
        // Bytes in a caller's memory may go once the load returns: the pool
        // and the template bodies that the tree keeps are copies.
        if (long err = strings->readData(stream))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = stream.getPositionInt32(position))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = stream.getSizeInt32(size))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // If the position is past the size, rest is 0; the cursor is then empty and the first
        // record read fails as cut short.
        int const rest = size > position ? size - position : 0;
        nodes.reset(rest);
        if (rest > 0) {
            if (long err = stream.read(nodes.getData(), rest))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        cursor = CXMLCursor(nodes.getData(), rest);
    }
    cursor.textLeft = strings->textLimit;
    // skipTag is true because the root record begins with a u32 tag index for an object that
    // already exists.
    if (long err = loadXMLDataInner(cursor, strings.get(), inPlace, doInit, true, false, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Record layout: an optional u32 tag index, a u8 kind, a u16 attribute count with two u16 string
// indices per attribute, then a u16 child count. Each child has u16 tag and name indices followed
// by its own record, which has no tag index.
long CObject::loadXMLDataInner(CXMLCursor& cursor, CStringMap* strings, bool inPlace, bool doInit, bool skipTag,
                               bool skipAttributes, bool skipChildren)
{
    // The depth is checked before any read; the loop below raises it around each child.
    if (cursor.depth > MaxDocumentDepth)
        return ZIQ_MALFORMED("node records nest deeper than " + number(MaxDocumentDepth) + " levels");
    if (skipTag && !cursor.skip(4))
        return ZIQ_MALFORMED("a record's tag index is cut short");
    uint32_t kind = 0;
    if (!cursor.readU8(kind))
        return ZIQ_MALFORMED("a node record is cut short");
    if (kind != 0)
        return loadTemplateRecord(cursor, strings, inPlace);

    uint32_t attributeCount = 0;
    if (!cursor.readU16(attributeCount))
        return ZIQ_MALFORMED("a node record is cut short");
    if (skipAttributes) {
        // Four bytes per attribute, two u16 indices; skipped attributes are not charged to
        // textLeft.
        if (!cursor.skip(4 * long(attributeCount)))
            return ZIQ_MALFORMED("the attributes of a node record are cut short");
    } else {
        for (uint32_t i = 0; i < attributeCount; ++i) {
            CString const* name = nullptr;
            CString const* value = nullptr;
            if (long err = strings->assignString(name, cursor))
                return ZIQ_PASS_OBJECT_ERROR(err);
            if (long err = strings->assignString(value, cursor))
                return ZIQ_PASS_OBJECT_ERROR(err);
            // "false" or nothing only changes an attribute that is there.
            if ((value->isEmpty() || ((*value)[0] == 'f' && *value == "false")) && !findAttribute(*name))
                continue;
            if (long err = setAttribute(*name, *value, false))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }

    // init and initAttrs run after attributes and before children, and initChilds runs after them.
    if (doInit) {
        if (long err = init())
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = initAttrs())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    if (!skipChildren) {
        uint32_t childCount = 0;
        if (!cursor.readU16(childCount))
            return ZIQ_MALFORMED("a node record's child count is cut short");
        for (uint32_t i = 0; i < childCount; ++i) {
            CString const* tagName = nullptr;
            CString const* name = nullptr;
            if (long err = strings->assignString(tagName, cursor))
                return ZIQ_PASS_OBJECT_ERROR(err);
            if (long err = strings->assignString(name, cursor))
                return ZIQ_PASS_OBJECT_ERROR(err);
            // Document children come from class tags, never from templates.
            CObject* child = nullptr;
            if (long err = addChild(child, *tagName, *name, false))
                return ZIQ_PASS_OBJECT_ERROR(err);
            ++cursor.depth;
            long const err = child->loadXMLDataInner(cursor, strings, inPlace, true, false, false, false);
            --cursor.depth;
            if (err) {
                long const passed = ZIQ_PASS_OBJECT_ERROR(err);
                // Releasing takes the half-loaded child out of `children` through its parent's
                // removeChild.
                child->release();
                return passed;
            }
            // Templates are filed under their "name" attribute; a later one of the same name
            // replaces the entry.
            if (child->templateRecord.get())
                templateMap[child->getStringAttribute("name")] = child;
        }
    }

    if (doInit) {
        if (long err = initChilds())
            return ZIQ_PASS_OBJECT_ERROR(err);
        state = StateComplete;
    }
    return 0;
}

// After the kind byte comes a u16 content-tag index, a u32 body length, then the body. The node's
// own attributes and children are never read.
long CObject::loadTemplateRecord(CXMLCursor& cursor, CStringMap* strings, bool inPlace)
{
    CString const* contentTag = nullptr;
    if (long err = strings->assignString(contentTag, cursor))
        return ZIQ_PASS_OBJECT_ERROR(err);
    uint32_t length = 0;
    if (!cursor.readU32(length))
        return ZIQ_MALFORMED("a template record is cut short");
    // Capping at INT32_MAX makes int(length) exact.
    if (length > uint32_t(INT32_MAX) || long(length) > cursor.remaining())
        return ZIQ_MALFORMED("a template's body length " + number(length) + " runs past the end (" +
                             number(cursor.remaining()) + " bytes left)");
    // The body is walked only when an instance is made; its head must be an
    // object node now, since the walk could not take a record in its place.
    if (length < 5 || cursor.pos[4] != 0)
        return ZIQ_MALFORMED("a template's body is not an object node");

    CPtrKeeper<CTemplateData*> record(new CTemplateData);
    record->contentTag = *contentTag;
    // The record's reference keeps the map alive after loadDocument's own reference goes.
    ++strings->refCount;
    record->strings.reset(strings);
    record->inPlace = inPlace;
    record->bodyLength = int(length);
    // An in-place body points into document memory; otherwise the body is copied, because a
    // caller's bytes may go once the load returns.
    if (inPlace) {
        record->body = cursor.pos;
    } else {
        record->buffer.reset(int(length));
        std::memcpy(record->buffer.getData(), cursor.pos, length);
        record->body = record->buffer.getData();
    }
    cursor.pos += length;
    templateRecord.takeOver(record);

    // A template node gets initAttrs and initChilds but not init, then counts as complete.
    if (long err = initAttrs())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    state = StateComplete;
    return 0;
}

} // namespace ziq
