#pragma once
// A parameter registry ("audio:param-registry"): gives the parameters under
// one dotted hierarchy a preset identity. It keeps them by their names
// relative to the hierarchy and builds everything preset-shaped on that map:
// applying preset data, compatibility tests, programs and preset names. The
// master registry also holds the factory bank and the session bank whose
// presets are the instance's programs. The collector owns the parameters.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/CPair.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CBridgeBase.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAppData;
class CAudioParam;
class CAudioParamDef;
class CAudioParamRegistry;
class CAudioRoutingInfoProvider;
class CInputStream;
class COutputStream;
struct CAudioParamDist;

// Follows changes of the registry's preset-name parameter and renames the
// current program after them.
class CAudioParamRegistryNameBridge : public COwnedBridge<CAudioParamRegistry> {
public:
    CAudioParamRegistryNameBridge() = default;
    ~CAudioParamRegistryNameBridge() override;
    void onEvent(CBridgeEventData const* data) override;
};

class CAudioParamRegistry : public CObject, public CBridgeBase, public CAudioParamRegistryLink {
public:
    static constexpr char const* Tag = "audio:param-registry";
    // Application data item of the user's default preset.
    static char const* const DefPresetItemName;
    // The one reader of that item, at an instance's start and in its
    // editor: the store's item into `preset`, whole or not at all (its
    // record and every item's storage record read). A damaged file of the
    // user's is kept aside, as damaged banks are, and the item read as if
    // it had never been there; the store keeps its path for the reader that
    // tells the user. An item that no longer fits its parameter is no
    // damage: it is skipped when the preset applies. True when `preset`
    // holds what was read; `err` says why an item that stands there cannot
    // be had. Never on the audio thread: it may wait for the item's lock.
    static bool readDefaultPreset(CAppData& store, CAudioPreset& preset, long& err);

    using CRemapPair = CPair<CString, CString>;
    using CRemapPairs = CStructArray<CRemapPair, 32>;
    using CParamMap = CMap<CString, CAudioParam*>;
    using CPresetItems = CMap<CString, CAudioPresetItem>;

    // One parameter accepted and not yet in the map.
    struct CRegItem {
        CAudioParam* param = nullptr;
        CString const* name = nullptr; // the collector's key
    };
    // Three entries inline; grows to twice its capacity plus one.
    struct CPendingList : public CCheckedObject {
        CBuffer<CRegItem, 3 * sizeof(CRegItem), CZiqMemAllocator> items;
    };

    // The feature numbers of isPresetFeatureUsed.
    static constexpr int FeatureMidSide = 0;
    static constexpr int FeatureSidechain = 1;
    static constexpr int FeatureSidechainMute = 2;

    CString hierarchyPrefix;
    CRemapPairs nameRemaps;
    bool isEnumerated = false;
    bool isElementEnum = false;
    bool isMaster = false;
    CString registryId;
    cptr<CAudioParamCollector*> paramCollector;
    CString presetNaming;
    CAudioParamUndo* paramUndo = nullptr;
    // Read only and, for an embedded bank, one in the process: every
    // instance holds the same.
    std::shared_ptr<const CAudioPresetBank> factoryBank;
    CSyncObject registrySync; // programs, banks, shadow preset, current program
    CPtrKeeper<CAudioPresetBank*> sessionBank;
    CPtrKeeper<CAudioPreset*> shadowPreset;
    CPtrKeeper<CAudioParamUndoState*> shadowUndoState;
    int32_t currentProgram = 0;
    CAudioParam* presetNameParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParamRegistryNameBridge nameBridge;
    CSyncObject paramMapSync; // the map; held through every activation
    CParamMap paramMap;
    CStructArray<CPtrKeeper<CAudioParamUndoState*>, 32> programUndoStates;
    CSyncObject pendingSync;
    CPtrKeeper<CPendingList*> pendingParams; // null while nothing waits
    int32_t pendingCapacity = 0;
    int32_t pendingCount = 0;
    CPtrKeeper<CAudioPresetBank*> enumBank;
    CAudioRoutingInfoProvider* routingInfoProvider = nullptr; // not owned
    // A rename of the current program that the name bridge could not make
    // at once; applied by whoever holds registrySync next (see below).
    CSyncObject renameSync;
    CString pendingRename;
    std::atomic<bool> isRenamePending{false};

    // Holds registrySync; on release, applies a rename the name bridge left.
    class CRegistryLock {
    public:
        explicit CRegistryLock(CAudioParamRegistry& registry) : registry(registry) { registry.registrySync.lock(); }
        ~CRegistryLock()
        {
            registry.registrySync.unlock();
            registry.applyPendingRename();
        }
        CRegistryLock(CRegistryLock const&) = delete;
        CRegistryLock& operator=(CRegistryLock const&) = delete;

    private:
        CAudioParamRegistry& registry;
    };

    // Both object bases are framework objects; new and delete go to the pools once.
    using CObject::operator new;
    using CObject::operator delete;

    CAudioParamRegistry();
    ~CAudioParamRegistry() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // --- definition and membership ---
    long init() override;
    long initChilds() override;
    void releaseBridges() override;
    // Takes a parameter whose full name lies under the hierarchy.
    bool addParam(CString const& fullName, CAudioParam* param) override;
    // Folds the accepted parameters into the map; the caller holds paramMapSync.
    void processParamMap();
    // After the collector offered every parameter: the master registry
    // applies its first program as values and as reset values.
    void enable() override;
    // The registry's member of that relative name, or null.
    CAudioParam* findMember(CString const& key);

    // --- applying preset data ---
    // Applies the items to the members of the same relative names, as
    // changes (members the preset lacks return to their defaults) or as
    // reset values; all changes reach the audio thread as one batch. Every
    // item is read before any is applied: a damaged item fails the whole
    // activation and nothing changes.
    long activatePresetData(CPresetItems const& items, bool asDefaults, bool withPersistent,
                            CAudioParamDist const& dist, int group, int element, bool isSetCount);
    // Every storable member back to its defaults; always 0.
    long activatePresetDataReset(CAudioParamDist const& dist, int group, int element, bool isSetCount);
    // A selector parameter changed: applies the enumerated preset it picks.
    void updateEnumPresets(CAudioParamChangeData const& change, CAudioParamDist const& dist) override;
    // Reads a preset record and applies it as one undo step named after the
    // registry's presets (for one channel group, or all with -1), then names
    // the current program after it. A record that does not read, carries
    // another identifier or holds an item that does not fit is refused and
    // changes nothing.
    long activatePreset(CInputStream& in, bool withPersistent, int group);
    // The caller holds registrySync.
    long activatePreset(CAudioPreset const& preset, CAudioParamUndoData* undoData, bool withPersistent, int group);
    // Writes a record: a factory preset, a program (-1: the current one,
    // refreshed from the live state first) or, on a registry without
    // programs, the live state of one group (-1: all) under an empty name.
    long acquirePreset(bool fromFactory, int index, int group, COutputStream& out);
    // Writes the factory bank, or the session bank with the live state in
    // the current program and the persistent values in every program.
    long acquireBank(bool fromFactory, COutputStream& out);
    // Replaces the session bank's programs by a bank record's (as many as
    // both have) and applies the current one when it was replaced. Refused
    // whole when a replacing preset has another identifier or the new
    // current program does not apply.
    long activateBank(CInputStream& in, bool withPersistent);
    // A/B: copies the live state (values and undo history) into the shadow
    // preset, or swaps the two.
    void updateShadowPreset();
    void exchangeShadowPreset();
    // Installs a preset record's items as the reset values (failures are
    // logged), or resets every storable member to them as one undo step.
    void setDefaultPreset(CInputStream& in);
    void activateDefaultPreset();
    // Applies a factory preset as one undo step "ROM preset activate".
    void activateFactoryPreset(int index);
    // The live state into the current program, and its persistent values
    // into every other program. The caller holds registrySync.
    void acquirePresetForBank(CAudioPreset& preset, bool copyName);
    // The live state into a preset: one item per defined storable or
    // persistent member (of one group, or all with -1). The caller holds
    // registrySync.
    void acquirePreset(CAudioPreset& preset, bool copyName, int group);

    // --- what the collector asks ---
    bool isEnumeratedRegistry() const override { return isEnumerated; }
    CString const& getHierarchyPrefix() const override { return hierarchyPrefix; }
    CString const& getRegistryName() const override { return getFullName(); }

    // --- compatibility ---
    // Whether the preset's identifier (before the first ":") is this registry's.
    bool isPresetCompatible(CAudioPreset const& preset) const;
    // Whether the routing preset uses only the features that are available.
    static bool isRoutingPresetCompatible(CPresetItems const& items, bool isMidSide, bool isSidechain);
    // Whether the parameter stored in one preset item uses the feature.
    static bool isPresetFeatureUsed(CBuffer<unsigned char, 48, CZiqMemAllocator> const& bytes, int feature);

    // --- programs and preset names ---
    // Splits "id:Display name" at its first ":"; without one, the id is empty.
    static void separateIdAndName(CString const& fullName, CString& id, CString& name);
    int getProgramCount() const;
    int getCurrentProgram();
    CString getCurrentProgramName();
    CString getProgramName(int index);
    void getPresetNames(bool fromFactory, CStructArray<CString, 32>& names, int& current);
    // Stores the live state into the current program, switches the undo
    // histories and applies the new program.
    void setCurrentProgram(int program, void* source);
    // The program of that full name becomes the current one without its
    // stored values, which a host state about to be applied replaces; false
    // when no program has the name.
    bool takeProgramNamed(CString const& fullName);
    // Whether every item would apply; changes no value.
    long checkPresetData(CPresetItems const& items, bool withPersistent);
    // Renames a program; `name` is a display name.
    void setPresetName(int index, CString const& name, void* source);
    // The caller holds registrySync.
    void setCurrentProgramNameNoSync(CString const& fullName, bool withUndo, bool renameProgram, bool setNameParam,
                                     void* source, CAudioParamUndoData* undoData, int group);

    // Sends the registry change event with the source of the change.
    void sendChangeEvent(void const* source);
    // Renames the current program after the preset-name parameter. The
    // caller holds that parameter's lock, which program operations take
    // after registrySync: so registrySync is only tried here, and when it
    // is busy the rename is left to its holder, which makes it on release.
    void renameCurrentProgramLater(CString const& fullName);
    void applyPendingRename();

private:
    friend class CAudioParamRegistryNameBridge;

    // Writes an error's lines to the log and releases it.
    static void logError(long code);
    // Stores the live state into the current program and makes `program`
    // current with its undo history; false for the current one or one
    // outside the bank. The caller holds the registry lock.
    bool switchProgramSlot(int program);
    static bool takesPart(CAudioParamInfo const& info, bool withPersistent);
    // The member of a preset key; made in the collector only when a shared
    // definition gives the name a meaning. The caller holds paramMapSync.
    CAudioParam* findOrMakeMember(CString const& key);
    // Whether the item reads as a whole storage record (an error when not)
    // and, in `applies`, whether its layout is the parameter's (or its
    // definition's, for an undefined one that will take part). An item of
    // another layout is stale: it is logged and left out, not an error.
    long checkPresetItem(CAudioParam& param, CString const& key, CAudioPresetItem const& item, bool withPersistent,
                         bool& applies);
    // Reads an item's storage record in its own layout, returned in `stored`;
    // an error when the item is damaged.
    static long readItemLayout(CAudioPresetItem const& item, CAudioParamStorageInfo& stored);
    // Whether every item of the preset reads whole.
    static long checkPresetStructure(CAudioPreset const& preset);
    struct CApplyStep {
        CAudioParam* param;
        CAudioPresetItem const* item; // null: a stale item, its parameter left as it is
    };
    using CApplySteps = CArray<CApplyStep, 32>;
    // The members the items go to, in key order, each item checked; the
    // caller holds paramMapSync.
    long planPresetData(CPresetItems const& items, bool withPersistent, CApplySteps& steps);
    long parseNameRemaps(CString const& text);
    long failPresetIndex(int index);
    // The live state and undo history into the shadow; the caller holds registrySync.
    void storeShadowPreset();
    // The channel group's name for undo step names, or its number from 1.
    CString getGroupLabel(int group);
    long loadBanks();
    long loadEnumBank();
    // The shared definition an undefined parameter of that full name would
    // take through the remap pairs, without assigning it.
    CAudioParamDef* findRemappedDefinition(CString const& fullName) const;
};

} // namespace ziq
