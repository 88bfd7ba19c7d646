/*
 * Maps colour names to colours and group names to member counts, both held in one content object
 * that a load replaces whole. loadSetFromStream reads colours and groups into staged content. It
 * swaps them in, together with the "Default" colour, only after the last record, so any failure
 * returns with the palette unchanged. findColor resolves a name through lookUp, which turns a
 * group name and a position into a member name "Name|k" and looks again. On a miss findColor
 * answers the default colour.
 */
#include "Other/Graphics/CPalette.h"

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CRange.h"

namespace ziq {

namespace {

long fail(int line, char const* message, CString const& a1 = CString::EmptyString,
          CString const& a2 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, a1, a2);
}

CString unsignedText(int value)
{
    return CString::itos(static_cast<unsigned>(value));
}

void logNotFound(CString const& name)
{
    CConsole::logLine(CString::EmptyString, "Color not found: '%s'", name.convertToASCII().c_str());
}

} // namespace

CPalette::CPalette() : content(new CContent)
{
    // A new palette answers the built-in grey until a load brings a "Default".
    assignFallbackGrey(defaultColor);
}

CPalette::~CPalette() = default;

void CPalette::assignFallbackGrey(CColor& color)
{
    color.assign(69, 69, 69, 0.5, 1.0, 0.0);
}

int CPalette::getDataSetId() const
{
    // Four characters packed low byte first, with 'p' in the lowest byte.
    return 'p' | 'l' << 8 | 't' << 16 | 'e' << 24;
}

long CPalette::loadSetFromStream(CInputStream* stream)
{
    int version = 0;
    if (long code = stream->readInt32(version))
        return ZIQ_PASS_ERROR(code);
    if (version != DataSetVersion)
        return fail(__LINE__, "@ziqstr_CPalette_loadSetFromStream_UnsupportedVersion Unsupported data set version %1.",
                    unsignedText(version));

    // Read aside; the palette changes only once the whole file was read.
    CPtrKeeper<CContent*> staged(new CContent);
    // Chosen once per load; a later setCopyRamps affects only the next load.
    CColor::ERampRead const mode = copyRamps ? CColor::ERampRead::AlwaysCopy : CColor::ERampRead::ReferenceInMemory;
    int count = 0;
    if (long code = stream->readInt32(count))
        return ZIQ_PASS_ERROR(code);
    // The unsigned comparison also refuses a negative count.
    if (static_cast<unsigned>(count) > static_cast<unsigned>(MaxColorCount))
        return fail(__LINE__, "@ziqstr_CPalette_loadSetFromStream_ColorCount Invalid colour count %1 (at most %2).",
                    unsignedText(count), CString::itos(MaxColorCount));
    // Entries are made as records arrive, so a count the file cannot back
    // ends at its end without taking memory first.
    CString name;
    for (int i = 0; i < count; ++i) {
        if (long code = stream->readString(name))
            return ZIQ_PASS_ERROR(code);
        CColor read;
        if (long code = read.readFromStream(*stream, mode))
            return ZIQ_PASS_ERROR(code);
        // A repeated name keeps the later record.
        staged->colors[name] = read;
    }

    // The fallback comes from the staged colours, not the current ones, so it matches the content
    // being loaded.
    CColor fallback;
    if (auto* found = staged->colors.findNode(CString("Default"))) {
        fallback = found->value;
    } else {
        logNotFound("Default");
        assignFallbackGrey(fallback);
    }

    if (long code = stream->readInt32(count))
        return ZIQ_PASS_ERROR(code);
    if (static_cast<unsigned>(count) > static_cast<unsigned>(MaxGroupCount))
        return fail(__LINE__,
                    "@ziqstr_CPalette_loadSetFromStream_GroupCount Invalid colour group count %1 (at most %2).",
                    unsignedText(count), CString::itos(MaxGroupCount));
    for (int i = 0; i < count; ++i) {
        int members = 0;
        long code = stream->readString(name);
        if (!code)
            code = stream->readInt32(members);
        if (code)
            return ZIQ_PASS_ERROR(code);
        // A group needs at least one member; that also keeps the member index computed in lookUp
        // at zero or above for positions from 0 to 1.
        if (members < 1 || members > MaxGroupMembers)
            return fail(__LINE__,
                        "@ziqstr_CPalette_loadSetFromStream_GroupMembers Invalid member count %1 of colour group '%2'.",
                        unsignedText(members), name);
        staged->groups[name] = members;
    }

    // The old content is replaced only here, after every record was read.
    content.takeOver(staged);
    // Set after the swap, so the fallback and the tables always come from the same load.
    defaultColor = fallback;
    return 0;
}

long CPalette::storeSetToStream(COutputStream* stream)
{
    CContent const& tables = *content;
    long code = stream->writeInt32(DataSetVersion);
    if (!code)
        code = stream->writeInt32(tables.colors.getItemCount());
    for (auto it = tables.colors.begin(); !code && it != tables.colors.end(); ++it) {
        code = stream->writeString(it->key);
        if (!code)
            code = it->value.writeToStream(*stream);
    }
    if (!code)
        code = stream->writeInt32(tables.groups.getItemCount());
    for (auto it = tables.groups.begin(); !code && it != tables.groups.end(); ++it) {
        code = stream->writeString(it->key);
        if (!code)
            code = stream->writeInt32(it->value);
    }
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

CColor const* CPalette::lookUp(CContent const& tables, CString const& name, double pos) const
{
    CString wanted = name;
    // A member's name is longer than its group's, so the walk ends.
    for (;;) {
        // Colours are tried before groups, so a colour and a group of the same name resolve to the
        // colour.
        if (auto* found = tables.colors.findNode(wanted))
            return &found->value;
        auto* group = tables.groups.findNode(wanted);
        if (!group) {
            logNotFound(wanted);
            return nullptr;
        }
        // Nearest member, halves away from zero; a position outside 0..1
        // names a member that does not exist.
        int const member = CRange::roundHalfAway(pos * (group->value - 1));
        wanted += '|';
        wanted += CString::itos(member);
        // A member that is itself a group resolves to its first member, since the position applies
        // only once.
        pos = 0.0;
    }
}

CColor const* CPalette::findColor(CString const& name, double pos) const
{
    CColor const* found = lookUp(*content, name, pos);
    // A miss was already logged by lookUp, and the default colour is answered instead.
    return found ? found : &defaultColor;
}

CColor& CPalette::insertColor(CString const& name)
{
    // A missing name gets a new default-constructed colour for the caller to fill.
    return content->colors[name];
}

void CPalette::setGroup(CString const& name, int members)
{
    // Replaces any member count already stored under that name.
    content->groups[name] = members;
}

} // namespace ziq
