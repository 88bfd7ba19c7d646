#pragma once
// A ready-made class factory: the factory record, the classes registered
// with their create functions, and the process-wide pointer to the one
// factory of the module.
#include "Audio/VST/IPluginFactory.h"
#include "Core/Containers/CArray.h"

#include <atomic>

namespace ziq::vst {

class CPluginFactory final : public IPluginFactory3 {
public:
    // Makes an object with one reference for the caller, or null.
    using CreateFunction = FUnknown* (*)(void* context);

    // Starts with one reference, the creator's.
    explicit CPluginFactory(PFactoryInfo const& info);
    CPluginFactory(CPluginFactory const&) = delete;
    CPluginFactory& operator=(CPluginFactory const&) = delete;

    tresult queryInterface(TUID const queryId, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString interfaceId, void** obj) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult setHostContext(FUnknown* context) override;

    bool registerClass(PClassInfo2 const& info, CreateFunction create, void* context = nullptr);

private:
    struct ClassEntry {
        PClassInfo2 info8;
        PClassInfoW info16;
        CreateFunction create = nullptr;
        void* context = nullptr;
    };

    // Only the last release destroys it.
    ~CPluginFactory();

    PFactoryInfo factoryInfo;
    CStructArray<ClassEntry, 4> classes;
    std::atomic<uint32> refCount{1};
};

// The module's one factory, or null; cleared when that factory goes.
extern CPluginFactory* gPluginFactory;

} // namespace ziq::vst
