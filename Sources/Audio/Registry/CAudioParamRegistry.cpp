/*
 * Sets up a parameter registry from its object attributes and keeps the map of its members. init
 * reads the hierarchy prefix, the name remaps and the flags, finds the collector and the optional
 * undo, preset-name and group-names parameters, then loads the factory and session banks for a
 * master registry or the stored preset list for an enumerated one. addParam puts accepted
 * parameters on a pending list guarded by pendingSync. processParamMap, called with paramMapSync
 * held, moves them into paramMap under their names relative to the prefix. initChilds attaches the
 * name bridge and registers with the collector, and releaseBridges undoes both.
 */
#include "Audio/Registry/CAudioParamRegistry.h"

#include <memory>
#include <utility>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Core/App/CAppData.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"

namespace ziq {

char const* const CAudioParamRegistry::DefPresetItemName = "default-preset";

CAudioParamRegistry::CAudioParamRegistry() = default;

CAudioParamRegistry::~CAudioParamRegistry()
{
    // The bridge goes first: it must not meet a registry half taken down.
    nameBridge.setBridgeBase(nullptr, nullptr);
    enumBank.reset();
    pendingParams.reset();
    programUndoStates.clear();
    paramMap.clear();
    shadowUndoState.reset();
    shadowPreset.reset();
    sessionBank.reset();
    factoryBank.reset();
}

CObject* CAudioParamRegistry::create()
{
    return new CAudioParamRegistry;
}

void CAudioParamRegistry::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

// Rebuilds nameRemaps from space-separated "from=to" pieces; for example "a=b c=d" gives two
// pairs. A piece with no '=' or with more than one fails the whole parse, and the pairs read
// before it stay in nameRemaps.
long CAudioParamRegistry::parseNameRemaps(CString const& text)
{
    nameRemaps.clear();
    CStructArray<CString, 32> pieces;
    text.split(pieces, ' ', true);
    for (int i = 0; i < pieces.getItemCount(); ++i) {
        CStructArray<CString, 32> parts;
        pieces[i].split(parts, '=', true);
        if (parts.getItemCount() != 2)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' "
                                   "defined.",
                                   text);
        nameRemaps.add(CRemapPair(parts[0], parts[1]));
    }
    return 0;
}

long CAudioParamRegistry::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The prefix always ends in '.': a hierarchy "fx.rev" matches full names that start with
    // "fx.rev.", and an empty attribute gives the prefix ".".
    hierarchyPrefix = getStringAttribute("hierarchy");
    hierarchyPrefix.append(CString("."));
    if (long err = parseNameRemaps(getStringAttribute("def-name-remap")))
        return ZIQ_PASS_OBJECT_ERROR(err);
    isMaster = getBoolAttribute("is-master");
    isEnumerated = getBoolAttribute("is-enumerated");
    isElementEnum = getBoolAttribute("is-element-enum");
    registryId = getStringAttribute("id");
    if (long err = findObjectByAttr(paramCollector, "param-collector", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    presetNaming = getStringAttribute("preset-naming");

    // The undo, preset-name and group-names lookups and the program reset below are made under
    // registrySync.
    CSyncKeeper hold(registrySync);
    currentProgram = 0;
    CString const& undoPath = getStringAttribute("param-undo");
    // dynamic_cast leaves paramUndo null when the object found at that path is not a
    // CAudioParamUndo.
    paramUndo = undoPath.isEmpty() ? nullptr : dynamic_cast<CAudioParamUndo*>(findObjectInternal(undoPath));
    CString const& nameParam = getStringAttribute("preset-name-param");
    // The preset-name parameter is taken from the collector by its full name; it drives the name
    // bridge in initChilds and the marking of members in addParam.
    presetNameParam = nameParam.isEmpty() ? nullptr : paramCollector->getParam(nameParam);
    CString const& groupNames = getStringAttribute("group-names-param");
    groupNamesParam = groupNames.isEmpty() ? nullptr : paramCollector->getParam(groupNames);

    // A master registry returns here, so it never also loads an enumerated bank.
    if (isMaster)
        return loadBanks();
    if (isEnumerated) {
        if (long err = loadEnumBank())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CAudioParamRegistry::loadBanks()
{
    // The session bank is always made fresh; it becomes a copy of the factory bank only when that
    // bank loads.
    sessionBank.reset(new CAudioPresetBank);
    CString const& file = getStringAttribute("file");
    CString const factoryName("Factory ROM");
    // A missing or damaged factory bank leaves both banks empty; the
    // session then starts from the default program alone.
    long err = 0;
    factoryBank.reset();
    // With no "file" attribute no factory bank is read and err stays 0.
    if (!file.isEmpty())
        factoryBank = CAudioPresetBank::loadReadOnly(file, factoryName, err);
    isError(err); // the empty banks are the answer to a failure: its record is dropped
    if (factoryBank) {
        *sessionBank = *factoryBank;
    } else {
        // When no factory bank loaded, an empty shared one named "Factory ROM" takes its place, so
        // factoryBank is never null after this.
        auto empty = std::make_shared<CAudioPresetBank>();
        empty->name = factoryName;
        factoryBank = std::move(empty);
    }
    sessionBank->name = CString("Session Bank");
    // An empty session bank still gets one program, named "<id>:Default", so program 0 always
    // exists.
    if (sessionBank->presets.isEmpty())
        sessionBank->addItem(registryId + CString(":Default"));
    programUndoStates.clear();
    // One undo-state slot per program, each empty at first.
    programUndoStates.setItemCount(sessionBank->presets.getItemCount());

    // The preset manager may keep the default in either store; the
    // product's own store wins.
    CAudioPreset stored;
    long readErr = 0;
    // The local store is read first; the global store is read only when the local read gives
    // nothing.
    bool read = readDefaultPreset(AppDataLocal, stored, readErr);
    if (!read) {
        if (readErr)
            logError(createErrorCode(readErr, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                     "@ziqstr_CAudioParamRegistry_loadBanks_DefaultPreset The stored default preset "
                                     "cannot be read; it is not used."));
        // Cleared after the local failure was logged, so the later check reports only the global
        // store's failure.
        readErr = 0;
        read = readDefaultPreset(AppDataGlobal, stored, readErr);
    }
    // A preset of another plug-in would make every host state saved under
    // its name unreadable. Stale items are left out when program 0 is
    // applied.
    if (read && isPresetCompatible(stored))
        sessionBank->presets[0] = stored;
    else if (readErr)
        logError(createErrorCode(readErr, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                 "@ziqstr_CAudioParamRegistry_loadBanks_DefaultPreset The stored default preset "
                                 "cannot be read; it is not used."));
    // Always 0: every failure above still ends in a usable session bank.
    return 0;
}

bool CAudioParamRegistry::readDefaultPreset(CAppData& store, CAudioPreset& preset, long& err)
{
    // A record counts only when it imports and every item then reads as a whole storage record;
    // either failure is an error.
    auto const importWhole = [](CAppData::CByteBuffer const& data, CAudioPreset& target) -> long {
        CMemoryReader in(data);
        if (long failed = target.importData(in))
            return ZIQ_PASS_ERROR(failed);
        if (long failed = checkPresetStructure(target))
            return ZIQ_PASS_ERROR(failed);
        return 0;
    };
    CAudioPreset read;
    // import fills `read`, which is kept on success; isWhole imports into a scratch preset only to
    // judge the bytes, and isError drops its error record.
    auto const import = [&](CAppData::CByteBuffer const& data) { return importWhole(data, read); };
    auto const isWhole = [&](CAppData::CByteBuffer const& data) {
        CAudioPreset scratch;
        return !isError(importWhole(data, scratch));
    };
    CString const item(DefPresetItemName);
    CAppData::CItemLock lock;
    // No larger than a preset may be, checked before it is inflated.
    CAppData::CWholeRead const result =
        store.readWhole(item, BlockIdPreset, false, CAudioPreset::MaxRecordBytes, import, isWhole, lock);
    err = result.err;
    if (result.state == CAppData::EWholeState::SetAside) {
        auto const aside = result.asideName.convertToUTF8();
        CConsole::logLine(CString::EmptyString,
                          "The stored default preset could not be read; it is kept aside as '%s', %s",
                          reinterpret_cast<char const*>(aside.getData()),
                          result.isStandInRead ? "and the copy that stands in for it is used."
                                               : "and the factory program is used in its place.");
    }
    // `preset` is assigned only when the read counts, so a failed read leaves the caller's preset
    // unchanged.
    bool const isRead = result.state == CAppData::EWholeState::Read ||
                        (result.state == CAppData::EWholeState::SetAside && result.isStandInRead);
    if (isRead)
        preset = read;
    return isRead;
}

long CAudioParamRegistry::loadEnumBank()
{
    CString name = getStringAttribute("store-name");
    if (name.isEmpty())
        return 0;
    // A leading '/' selects the global store and is stripped: "/lists" reads the item "lists" from
    // AppDataGlobal, while "lists" reads it from AppDataLocal.
    bool const global = name[0] == '/';
    if (global)
        name = name.substr(1);
    CAppData::CByteBuffer bytes;
    (global ? static_cast<CAppData&>(AppDataGlobal) : static_cast<CAppData&>(AppDataLocal))
        .getData(name, bytes, BlockIdList, false);
    // An absent or empty item is no error: the registry simply has no enumerated presets.
    if (bytes.getSize() <= 0)
        return 0;
    CMemoryReader in(bytes);
    int32_t count = 0;
    if (long err = in.readInt32(count))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A count of zero or below means no bank.
    if (count <= 0)
        return 0;
    // A count above MaxListBanks, or one that the remaining bytes cannot hold at MinRecordBytes
    // each, is refused before any bank is allocated.
    if (count > CAudioPresetBank::MaxListBanks || !in.canHold(count, CAudioPresetBank::MinRecordBytes))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamRegistry_loadEnumBank_CountError Invalid bank count %1 in the "
                               "stored list '%2'.",
                               CString::itos(count), name);
    CPtrKeeper<CAudioPresetBank*> bank(new CAudioPresetBank);
    if (long err = bank->importData(in))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // enumBank is replaced only after a complete import; a failed import returns before this line.
    enumBank = static_cast<CPtrKeeper<CAudioPresetBank*>&&>(bank);
    return 0;
}

long CAudioParamRegistry::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Without a preset-name parameter the bridge stays unattached.
    if (presetNameParam) {
        nameBridge.setOwner(this);
        nameBridge.setBridgeBase(paramCollector.get(), presetNameParam);
    }
    // releaseBridges takes this registration back.
    paramCollector->registerRegistry(this);
    return 0;
}

bool CAudioParamRegistry::addParam(CString const& fullName, CAudioParam* param)
{
    int const prefixLength = hierarchyPrefix.getLength();
    // The full name must be strictly longer than the prefix and start with it: with the prefix
    // "rev.", "rev.mix" is taken, while "rev." itself and "reverb.mix" are refused.
    if (!param || fullName.getLength() <= prefixLength)
        return false;
    for (int i = 0; i < prefixLength; ++i) {
        if (fullName[i] != hierarchyPrefix[i])
            return false;
    }
    {
        // Only the pending list is touched here, under its own lock, so adding a parameter does
        // not need paramMapSync.
        CSyncKeeper hold(pendingSync);
        if (!pendingParams) {
            pendingParams.reset(new CPendingList);
            pendingParams->items.increaseCapacity(3);
            pendingCapacity = 3;
            pendingCount = 0;
        } else if (pendingCount == pendingCapacity) {
            // Capacity grows 3, 7, 15, 31…: twice plus one each time the list is full.
            pendingCapacity = 2 * pendingCapacity + 1;
            pendingParams->items.increaseCapacity(pendingCapacity);
        }
        // Only a pointer to the name is kept, so that string must stay alive until processParamMap
        // folds the item in.
        pendingParams->items[pendingCount++] = CRegItem{param, &fullName};
    }
    // Edits of a member of a plain registry make its preset a user preset.
    if (presetNameParam && !isEnumerated && !isMaster && param != presetNameParam) {
        CSyncKeeper hold(param->presetNameSync);
        if (param->presetNameParams.find(presetNameParam) < 0)
            param->presetNameParams.add(presetNameParam);
    }
    return true;
}

void CAudioParamRegistry::processParamMap()
{
    CPtrKeeper<CPendingList*> taken;
    int count = 0;
    {
        CSyncKeeper hold(pendingSync);
        // The list is moved out under pendingSync, so addParam may run again while the map is
        // filled; the next add then starts a fresh list with capacity 3.
        taken = static_cast<CPtrKeeper<CPendingList*>&&>(pendingParams);
        count = pendingCount;
        pendingCapacity = 0;
        pendingCount = 0;
    }
    if (!taken)
        return;
    int const prefixLength = hierarchyPrefix.getLength();
    // Walks from the newest item to the oldest; since assignment overwrites, the first parameter
    // added under a relative key is the one that stays in the map.
    for (int i = count - 1; i >= 0; --i) {
        CRegItem const& item = taken->items[i];
        // substr drops the prefix: "rev.mix" becomes "mix".
        paramMap[item.name->substr(prefixLength)] = item.param;
    }
}

CAudioParam* CAudioParamRegistry::findMember(CString const& key)
{
    CSyncKeeper hold(paramMapSync);
    // Pending members are folded in first, so a parameter added just before this call is found.
    processParamMap();
    auto* node = paramMap.findNode(key);
    return node ? node->value : nullptr;
}

CAudioParamDef* CAudioParamRegistry::findRemappedDefinition(CString const& fullName) const
{
    return CAudioParam::findRemappedDefinition(nameRemaps, fullName);
}

void CAudioParamRegistry::releaseBridges()
{
    if (presetNameParam) {
        // Only a plain registry added its name parameter to its members in addParam, so only a
        // plain registry takes it back.
        if (!isEnumerated && !isMaster) {
            CSyncKeeper hold(paramMapSync);
            processParamMap();
            for (auto it = paramMap.begin(); it != paramMap.end(); ++it) {
                CAudioParam* param = it->value;
                if (param == presetNameParam)
                    continue;
                CSyncKeeper names(param->presetNameSync);
                int const index = param->presetNameParams.find(presetNameParam);
                if (index >= 0)
                    param->presetNameParams.erase(index);
            }
        }
        // Detached only after the members have been cleared.
        nameBridge.setBridgeBase(nullptr, nullptr);
    }
    if (paramCollector)
        paramCollector->unregisterRegistry(this);
    CObject::releaseBridges();
}

} // namespace ziq
