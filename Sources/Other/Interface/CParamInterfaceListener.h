#pragma once
// What an editor object implements to follow a parameter or a registry
// through the editor's interface, which listens on its behalf.
#include "Core/Containers/CArray.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioParamChangeData;
class CAudioPreset;
class CAudioPresetBank;
class CInputStream;

class CParamInterfaceParamListener : public CCheckedObject {
public:
    ~CParamInterfaceParamListener() override = default;
    // The stream stands at a parameter description record.
    virtual long onParamInfoChange(CInputStream& stream) = 0;
    virtual void onParamChange(CAudioParamChangeData const& change) = 0;
};

class CParamInterfaceRegistryListener : public CCheckedObject {
public:
    ~CParamInterfaceRegistryListener() override = default;
    virtual void onRegistryAttach() = 0;
    // The working bank's names (factory false) or the factory bank's.
    virtual void onRegistryChange(bool factory, CString const& registryId, CStructArray<CString, 32> const& names,
                                  int currentIndex)
    {
        (void)factory;
        (void)registryId;
        (void)names;
        (void)currentIndex;
    }
    // Answers to the editor's preset and bank requests, with the request's tag.
    virtual long onRegistryPresetData(int tag, CAudioPreset const& preset)
    {
        (void)tag;
        (void)preset;
        return 0;
    }
    virtual long onRegistryBankData(int tag, CAudioPresetBank const& bank)
    {
        (void)tag;
        (void)bank;
        return 0;
    }
};

} // namespace ziq
