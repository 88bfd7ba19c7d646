#pragma once
// Base of every process definition of the shared tree: the attributes common
// to all processes (stacking, multiband split, module hosting, bypass state,
// input handling), the parameter definitions, slot bindings, remappings and
// filters gathered from its children, the expansion of relative parameter
// paths, and the factory that turns the definition into a running process.
// Definitions are shared by every instance and read only after loading.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/CPair.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamFilterDef;
class CAudioParamRemapDef;
class CAudioProcessBase;
class CDSPBlockManager;
struct CAudioProcessEnv;

class CAudioProcessDefBase : public CObject {
public:
    static constexpr int MaxStackIndexShift = 65535;
    using CFilterEntry = CPair<CAudioParamFilterDef const*, CString>; // filter, group prefix
    using CParamEntry = CPair<CAudioParamDef const*, CString>;        // definition, relative name

    bool isStacked = false;
    bool isSmoothUpdate = false;
    // Attribute texts, held by reference; the shared empty text when absent.
    CString const* multibandFreqParam = &CString::EmptyString;
    CString const* multibandCountParam = &CString::EmptyString;
    CString const* stackParam = &CString::EmptyString;
    int32_t stackIndexShift = 0; // never negative once init passed
    bool isMultiband = false;
    bool isChannelStack = false;
    bool isTerminalWhole = false;
    bool isPrototype = false;
    bool isOutOfOrder = false;
    int32_t bypassStateId = 0; // documents write -1 where none applies
    bool isWeightedInput = false;
    bool isCompInput = false;
    CMap<int32_t, CAudioParamAllocDef const*> paramAllocs; // by slot index
    CArray<CAudioParamRemapDef const*, 32> paramRemaps;
    CStructArray<CFilterEntry, 32> paramFilters;
    CStructArray<CParamEntry, 32> params;

    CAudioProcessDefBase() = default;
    ~CAudioProcessDefBase() override = default;

    long init() override;
    long initChilds() override;

    // The full parameter name of a path written in a document, relative to a
    // process's full name: "/x" is absolute, each leading "^" drops the last
    // dotted segment of base, anything else is joined with ".".
    static CString expandParamName(CString const& name, CString const& base);

    // Creates, in the collector, the global parameters this definition
    // declares for a process of that full name, unless remapped elsewhere.
    void createParams(CString const& processName, CAudioParamCollector* collector) const;

    // The factory: makes the process (a multiband or stack container where
    // the definition asks for one), places it, registers its remappings,
    // creates its parameters and filters, binds its slots and runs its
    // init(). The name must outlive the process. On an error before init()
    // out is untouched; an init() error leaves the process in out.
    long createProcess(CPtrKeeper<CAudioProcessBase*>& out, CString const* name, CAudioProcessEnv* env, int groupIndex,
                       int stackIndex, CDSPBlockManager* blockManager, bool isStackCopy, bool isBandCopy) const;

    // A new, default-constructed process of this definition's own kind.
    virtual CAudioProcessBase* createProcessObject() const = 0;

    // The containers made in place of the own kind for a stacked or a
    // multiband definition; null while no such container is built in.
    virtual CAudioProcessBase* createStackProcessObject() const;
    virtual CAudioProcessBase* createMultibandProcessObject() const;

    // The slot binding of an index, or null.
    CAudioParamAllocDef const* findParamAlloc(int index) const;
    // The parameter definition whose relative name is "." + name, or null.
    CAudioParamDef const* findParamDef(CString const& name) const;

private:
    // Files one child into the lists; false for a child of another kind.
    bool collectChild(CObject* child, CString const* group);
};

} // namespace ziq
