/*
 * Keeps a two-way table between names and integer ids, loaded from and stored to a list file of
 * "id;name" lines. The name map owns each name and the id map points at those keys, so both are
 * filled together and the id map is cleared first. load opens and locks the file. With a
 * non-negative timeout it keeps the locked file open so that store writes back through it;
 * otherwise store creates the file anew. getId hands out new ids above the largest one seen.
 */
#include "Core/App/CProfilerList.h"

#include <climits>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CTextReader.h"
#include "Core/Text/CTextWriter.h"

#define ZIQ_PASS(code) createErrorCode((code), ZIQ_SOURCE_PATH, __LINE__, getFullName())
#define ZIQ_FAIL(...) createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(), __VA_ARGS__)

namespace ziq {

CString CProfilerList::ListFileName("d:/ruvoru/Obj/profiler.lst");

namespace {

constexpr int LockPauseMs = 10;

} // namespace

void CProfilerList::addEntry(int id, CString const& name)
{
    // The id map holds the address of this node's key, so the name map's nodes must not move while
    // the id map refers to them.
    auto* node = nameMap.insertNode(name);
    node->value = id;
    idMap[id] = &node->key;
    if (id > maxId)
        maxId = id;
}

long CProfilerList::load(int timeout)
{
    // The id map points into the name map: it goes first.
    idMap.clear();
    nameMap.clear();
    // Starting at -1 makes the first new id of an empty list 0.
    maxId = -1;

    listFile.reset(new CFileReader);
    CFileReader& file = *listFile.get();
    if (long err = file.open(ListFileName, true))
        return ZIQ_PASS(err);
    bool locked = false;
    // locked stays false when the timeout passes without the lock; that case closes the file below
    // and reports a failure.
    if (long err = file.lock(locked, timeout, LockPauseMs))
        return ZIQ_PASS(err);
    if (!locked) {
        long err = file.close();
        listFile.reset(nullptr);
        if (err)
            return ZIQ_PASS(err);
        return ZIQ_FAIL("@ziqstr_CProfilerList_open File was not locked.");
    }

    CTextReader reader;
    if (long err = reader.readFile(file, false, CTextReader::EncodingUTF8))
        return ZIQ_PASS(err);
    reader.setLineFeedsSwallowed(false);

    CString field;
    CString name;
    int fieldCount = 0;
    int id = 0;
    // Only the first two fields of a line count: the first as the id (0 when it does not read as a
    // number), the second as the name. Later fields are dropped.
    auto endField = [&]() {
        ++fieldCount;
        if (fieldCount == 1)
            id = field.getInt(0, nullptr);
        else if (fieldCount == 2)
            name = field;
        field.clear();
    };
    for (;;) {
        int const c = reader.readNextChar();
        // readNextChar gives 0 at the end of the text, which closes the last line like a line
        // feed. For example, "7;Mix\n" adds id 7 named "Mix", "7;" adds id 7 with an empty name,
        // and an empty line adds nothing.
        if (c == '\n' || c == 0) {
            if (!field.isEmpty())
                endField();
            if (fieldCount > 0)
                addEntry(id, name);
            fieldCount = 0;
            id = 0;
            name.clear();
            field.clear();
            if (c == 0)
                break;
        } else if (c == ';') {
            endField();
        } else {
            field += c;
        }
    }
    // A NUL character ends the text before the end of the file; a store
    // would drop the entries behind it.
    if (reader.getUnreadSize() > 0)
        return ZIQ_FAIL("@ziqstr_CProfilerList_load_Unreadable List file '%1' holds data that cannot be read.",
                        ListFileName);

    // With a negative timeout no later store goes through this file, so it is closed and dropped
    // here.
    if (timeout < 0) {
        long err = file.close();
        listFile.reset(nullptr);
        if (err)
            return ZIQ_PASS(err);
    }
    return 0;
}

long CProfilerList::store()
{
    CTextWriter writer;
    if (!listFile.get()) {
        if (long err = writer.createFile(ListFileName))
            return ZIQ_PASS(err);
    } else {
        if (long err = writer.inheritFile(*listFile.get()))
            return ZIQ_PASS(err);
    }
    // Lines are written in the id map's iteration order.
    for (auto it = idMap.begin(); it != idMap.end(); ++it) {
        CString line = CString::itos(it.node->key, 0, 10);
        line += ";";
        line += *it.node->value;
        if (long err = writer.writeLine(line))
            return ZIQ_PASS(err);
    }
    if (long err = writer.closeFile(true))
        return ZIQ_PASS(err);
    return 0;
}

int CProfilerList::getId(CString const& name)
{
    if (auto const* found = nameMap.findNode(name))
        return found->value;
    int id;
    // For example, with ids 0, 1 and 5 loaded, the next new name gets 6.
    if (maxId < INT32_MAX) {
        id = maxId + 1;
        maxId = id;
    } else {
        // Every id up to the largest is taken in order only in theory: give
        // the lowest unused id of 0 or more instead of overflowing.
        id = 0;
        for (auto it = idMap.begin(); it != idMap.end(); ++it) {
            // Negative ids are passed over, and the count stops at the first key that breaks the
            // run 0, 1, 2, and so on.
            if (it.node->key < id)
                continue;
            if (it.node->key != id)
                break;
            ++id;
        }
    }
    auto* node = nameMap.insertNode(name);
    node->value = id;
    idMap[id] = &node->key;
    return id;
}

} // namespace ziq
