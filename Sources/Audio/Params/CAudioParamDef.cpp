/*
 * Builds a CAudioParamInfo from an object's attributes when init runs. It reads, in order, the
 * element size, data type, flags, names, converter names, value ranges, defaults and state names,
 * and the first error stops init. State names come either inline as "name|short;..." entries or,
 * when the text starts with '@', from a list stored in local or global application data, whose
 * first bank's preset names become the states. isDefined is set only when every step succeeds.
 */
#include "Audio/Params/CAudioParamDef.h"

#include "Core/App/CAppData.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"

namespace ziq {

namespace {

// The states of an application data list: only the first bank's preset names
// are used; every count is checked and nothing is taken before it is read.
constexpr int ShortNameLength = 7;

// Trims the text and keeps at most its first seven characters: "  Sustain Pedal" gives "Sustain".
CString shortName(CString const& text)
{
    return text.trim().substr(0, ShortNameLength);
}

// The name part of "id:name"; the whole text when it holds no ':'.
CString namePart(CString const& presetName)
{
    int const colon = presetName.findChar(':');
    // Example: "12:Low;L" gives "Low;L".
    return colon < 0 ? presetName : presetName.substr(colon + 1);
}

} // namespace

CObject* CAudioParamDef::create()
{
    return new CAudioParamDef;
}

void CAudioParamDef::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioParamDef::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);

    CAudioParamInfo& info = paramInfo;
    info.elementSize = getIntAttribute("element-size");
    // The element size must be 1..MaxElementSize; the error quotes the attribute text as written,
    // not the parsed number.
    if (info.elementSize < 1 || info.elementSize > CAudioParamInfo::MaxElementSize)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                               getStringAttribute("element-size"));

    CString const& dataType = getStringAttribute("data-type");
    // "string", "str" and "1" select string data and "raw" selects raw data; anything else, the
    // empty text included, selects real data.
    if (dataType == "string" || dataType == "str" || dataType == "1")
        info.dataType = CAudioParamInfo::DataString;
    else if (dataType == "raw")
        info.dataType = CAudioParamInfo::DataRaw;
    else
        info.dataType = CAudioParamInfo::DataReal;
    // Only real data may have more than one element per value.
    if (info.dataType != CAudioParamInfo::DataReal && info.elementSize > 1)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data "
                               "specified.",
                               CString::itos(info.elementSize));

    info.isSingleGroup = getBoolAttribute("is-single-group");
    info.isSingleElement = getBoolAttribute("is-single-element");
    info.isPersistent = getBoolAttribute("is-persistent");
    // Persistent excludes storable, and either one forces global, so is-global is read only when
    // both are false.
    info.isStorable = !info.isPersistent && getBoolAttribute("is-storable");
    info.isGlobal = info.isPersistent || info.isStorable || getBoolAttribute("is-global");

    info.visualName = getStringAttribute("visual-name");
    info.name = getFullName();
    info.registryName = getStringAttribute("param-registry");

    info.converterNames.clear();
    // One converter name per element: "converter" for the first, then "converter2", "converter3"
    // and so on, so an element size of 3 reads three attributes.
    info.converterNames.add(getStringAttribute("converter"));
    for (int k = 1; k < info.elementSize; ++k)
        info.converterNames.add(getStringAttribute(CString("converter") + CString::itos(k + 1)));

    info.converters.clear();
    // Converters are parsed from the names just collected, then the ranges and defaults, then the
    // state names; the first error skips the rest.
    long err = info.parseConverterNames();
    if (!err)
        err = info.parseMinMaxValues(getStringAttribute("min-values"), getStringAttribute("max-values"));
    if (!err)
        err = info.parseDefValues(getStringAttribute("def-values"));
    if (!err)
        err = parseStateNames(getStringAttribute("state-names"));
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);

    info.isDefined = true;
    return 0;
}

long CAudioParamDef::parseStateNames(CString const& text)
{
    CAudioParamInfo& info = paramInfo;
    if (!text.isEmpty() && text[0] == '@') {
        // "@name" reads the list from local application data and "@/name" from global; the prefix
        // is stripped before the lookup.
        bool const global = text.getLength() > 1 && text[1] == '/';
        CAudioRawData bytes;
        readAppDataList(text.substr(global ? 2 : 1), global, bytes);
        if (bytes.getSize() <= 0)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CAudioParamInfo_parseStateNames_NoData No state names data available in "
                                   "'%1'.",
                                   text);
        return parseStateNamesFromBank(text, bytes);
    }

    CStructArray<CString, 32> entries;
    // Inline form: "Off|O;On" gives the states "Off" and "On" with the short names "O" and "On"; a
    // missing short name is cut from the state name.
    text.split(entries, ';', true);
    info.stateNames.clear();
    info.stateShortNames.clear();
    for (int i = 0; i < entries.getItemCount(); ++i) {
        CStructArray<CString, 32> parts;
        entries[i].split(parts, '|', true);
        // An entry that splits into no parts is kept whole as the state name, with an empty short
        // name.
        if (parts.isEmpty()) {
            info.stateNames.add(entries[i]);
            info.stateShortNames.add(CString());
            continue;
        }
        CString const& stateName = info.stateNames.add(parts[0].trim());
        info.stateShortNames.add(shortName(parts.getItemCount() > 1 ? parts[1] : stateName));
    }
    return 0;
}

long CAudioParamDef::parseStateNamesFromBank(CString const& text, CAudioRawData const& bytes)
{
    CAudioParamInfo& info = paramInfo;
    CMemoryReader in(bytes);
    auto badCount = [&](int line, int count) {
        return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(),
                               "@ziqstr_CAudioParamDef_parseStateNames_CountError Invalid count %1 in the state names "
                               "list '%2'.",
                               CString::itos(count), text);
    };

    int bankCount = 0;
    if (long err = in.readInt32(bankCount))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A negative bank count is an error, while zero banks succeeds without adding any state.
    if (bankCount < 0)
        return badCount(__LINE__, bankCount);
    if (bankCount == 0)
        return 0;

    // The first bank record: its name, then its presets back to back.
    CString bankName;
    int presetCount = 0;
    long err = in.readString(bankName);
    if (!err)
        err = in.readInt32(presetCount);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A bank is a program list: its names are at most this many states.
    constexpr int MaxPresets = 1024;
    constexpr int MaxItems = 4096;
    // Each preset takes at least 8 bytes, so the count is also checked against the bytes left
    // before the loop.
    if (presetCount < 0 || presetCount > MaxPresets || !in.canHold(presetCount, 8))
        return badCount(__LINE__, presetCount);
    for (int p = 0; p < presetCount; ++p) {
        CString presetName;
        int itemCount = 0;
        if ((err = in.readString(presetName)) || (err = in.readInt32(itemCount)))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (itemCount < 0 || itemCount > MaxItems || !in.canHold(itemCount, 8))
            return badCount(__LINE__, itemCount);
        for (int i = 0; i < itemCount; ++i) {
            CString key;
            int byteCount = 0;
            if ((err = in.readString(key)) || (err = in.readInt32(byteCount)))
                return ZIQ_PASS_OBJECT_ERROR(err);
            if (byteCount < 0)
                return badCount(__LINE__, byteCount);
            // Item payloads are skipped by their byte count; only the preset names are used.
            if ((err = in.skip(byteCount)))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }

        // "12:Low;L" gives the state "Low" with the short name "L", and "12:Low" gives the short
        // name "Low" from the name itself. A name that splits into nothing adds an empty state, so
        // each preset still adds one state.
        CString const part = namePart(presetName);
        CStructArray<CString, 32> pieces;
        part.split(pieces, ';', true);
        if (pieces.isEmpty()) {
            info.stateNames.add(CString());
            info.stateShortNames.add(CString());
        } else if (pieces.getItemCount() == 1) {
            CString const& stateName = info.stateNames.add(part.trim());
            info.stateShortNames.add(shortName(stateName));
        } else {
            info.stateNames.add(pieces[0].trim());
            info.stateShortNames.add(shortName(pieces[1]));
        }
    }
    return 0;
}

void CAudioParamDef::readAppDataList(CString const& item, bool global, CAudioRawData& out)
{
    // global picks AppDataGlobal and otherwise AppDataLocal; parseStateNames treats an empty
    // result as an error.
    CAppData& store = global ? static_cast<CAppData&>(AppDataGlobal) : static_cast<CAppData&>(AppDataLocal);
    store.getData(item, out, BlockIdList, false);
}

} // namespace ziq
