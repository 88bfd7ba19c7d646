/*
 * Builds the process-wide plug-in factory from the project object's identity attributes, and
 * counts the module's entry and exit calls. Both getPluginFactory overloads return the existing
 * factory with an added reference when there is one. Otherwise the class id is parsed first, and
 * the factory and class records are filled once and kept until resetRecords. A new factory then
 * registers that single class.
 */
#include "Audio/VST/CModuleEntry.h"

#include <atomic>

#include "Core/App/CSystem.h"
#include "Core/Objects/CObject.h"

namespace ziq::vst {

namespace {

PFactoryInfo FactoryInfo;
PClassInfo2 ClassInfo;
bool HasFactoryInfo = false;
bool HasClassInfo = false;
std::atomic<int> EntryCount{0};

// Fixed fields take 8-bit text: wide characters keep their low byte.
CString attributeText(CObject* project, char const* name)
{
    CString const& text = project->getStringAttribute(CString(name));
    return text.isWide() ? text.convertToASCII() : text;
}

} // namespace

IPluginFactory* CModuleEntry::getPluginFactory(CPluginFactory::CreateFunction create)
{
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    CObject* shared = CObject::SharedObject.get();
    // Without a shared object the project is null, and no factory is made.
    return getPluginFactory(shared ? shared->findObjectInternal(CString("project")) : nullptr, create);
}

IPluginFactory* CModuleEntry::getPluginFactory(CObject* project, CPluginFactory::CreateFunction create)
{
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    if (!project)
        return nullptr;
    unsigned char classId[16];
    // A missing or unparsable uuid stops here, before any record is filled or any factory made.
    if (!CSystem::convertStringToUUID(project->getStringAttribute(CString("plugin-uuid")), classId))
        return nullptr;
    // Records filled by an earlier call are reused as they are, even when a later project object
    // carries other texts.
    if (!HasFactoryInfo) {
        FactoryInfo =
            PFactoryInfo(attributeText(project, "app-vendor").c_str(), attributeText(project, "app-vendor-url").c_str(),
                         attributeText(project, "app-vendor-email").c_str(), PFactoryInfo::kUnicode);
        HasFactoryInfo = true;
    }
    gPluginFactory = new CPluginFactory(FactoryInfo);
    if (!HasClassInfo) {
        ClassInfo =
            PClassInfo2(classId, PClassInfo::kManyInstances, Category, attributeText(project, "app-name").c_str(), 0,
                        attributeText(project, "plugin-category-vst3").c_str(), nullptr,
                        attributeText(project, "app-version").c_str(), SDKVersion);
        HasClassInfo = true;
    }
    gPluginFactory->registerClass(ClassInfo, create, nullptr);
    return gPluginFactory;
}

bool CModuleEntry::moduleEntry(void* /*sharedLibraryHandle*/)
{
    ++EntryCount;
    return true;
}

bool CModuleEntry::moduleExit()
{
    int count = EntryCount.load();
    // Retries until it lowers the count by one or finds it at zero, so exits without a matching
    // entry never push it below zero.
    while (count > 0 && !EntryCount.compare_exchange_weak(count, count - 1)) {
    }
    return true;
}

int CModuleEntry::getEntryCount()
{
    return EntryCount.load();
}

PFactoryInfo const& CModuleEntry::getFactoryInfo()
{
    return FactoryInfo;
}

PClassInfo2 const& CModuleEntry::getClassInfo()
{
    return ClassInfo;
}

void CModuleEntry::resetRecords()
{
    FactoryInfo = PFactoryInfo();
    ClassInfo = PClassInfo2();
    HasFactoryInfo = false;
    HasClassInfo = false;
}

} // namespace ziq::vst
