// The class factory: records with the field-cut rule, instances by class
// id and interface id, and the module's factory made from the project.
#include <gtest/gtest.h>

#include <string>

#include "Audio/VST/CModuleEntry.h"
#include "Audio/VST/SingleComponentEffect.h"
#include "Core/Objects/CObject.h"

using namespace ziq::vst;

namespace {

// Globals shared by all tests here: `Created` counts calls to createProbe, `Live` counts Probe
// objects not yet destroyed, so a test can see an instance made and then ended by its last
// release.
int Created = 0;
int Live = 0;

// The destructor is protected, so a Probe can end only through release().
class Probe : public SingleComponentEffect {
public:
    Probe() { ++Live; }

protected:
    ~Probe() override { --Live; }
};

// Counts every call, so a test can tell whether the factory asked the create function at all.
FUnknown* createProbe(void*)
{
    ++Created;
    return static_cast<IAudioProcessor*>(new Probe);
}

// A create function that fails, which the factory is expected to report as kNoInterface.
FUnknown* createNothing(void*)
{
    return nullptr;
}

// Class id of the one registered class; any other id is unknown to the factory.
constexpr unsigned char ProbeId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Returns a factory holding one class record under ProbeId that builds through `create`; the
// caller owns one reference and must release it.
CPluginFactory* makeFactory(CPluginFactory::CreateFunction create)
{
    auto* factory = new CPluginFactory(PFactoryInfo("Vendor", "url", "mail", PFactoryInfo::kUnicode));
    factory->registerClass(PClassInfo2(ProbeId, PClassInfo::kManyInstances, "Audio Module Class", "Probe", 0, "Fx",
                                       nullptr, "1.0", "VST 3.5.1"),
                           create);
    return factory;
}

} // namespace

TEST(CPluginFactory, FieldsAreCutAtTheirSizeWithoutTerminator)
{
    // A 70-character name goes into a 64-character field; it is expected to be cut to exactly 64
    // with no terminator, so it is read with sizeof rather than as a C string.
    std::string const name(70, 'n');
    PClassInfo2 info(ProbeId, 1, "Audio Module Class", name.c_str(), 0, nullptr, nullptr, "2.3", "VST 3.5.1");
    EXPECT_EQ(std::string(info.name, sizeof(info.name)), std::string(64, 'n'));
    // The next field follows at once, unharmed.
    EXPECT_EQ(info.classFlags, 0u);
    EXPECT_EQ(info.subCategories[0], 0);
    EXPECT_EQ(std::string(info.version), "2.3");
    // The wide record copies all 64 characters one by one, and "2.3" ends with a terminator at
    // index 3.
    PClassInfoW wide(info);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(wide.name[i], u'n');
    EXPECT_EQ(wide.version[0], u'2');
    EXPECT_EQ(wide.version[3], 0);
    EXPECT_EQ(std::memcmp(wide.cid, ProbeId, 16), 0);
}

TEST(CPluginFactory, CreatesByClassIdAndHandsOverOneReference)
{
    // Reset because these globals keep their counts from earlier tests.
    Created = Live = 0;
    CPluginFactory* factory = makeFactory(&createProbe);
    // Preset to a non-null pointer so the test can see createInstance write null on failure.
    void* obj = reinterpret_cast<void*>(1);
    // An id that was never registered: no create call is expected, so Created stays 0.
    unsigned char other[16] = {};
    EXPECT_EQ(factory->createInstance(reinterpret_cast<char const*>(other), IComponent::iid.data(), &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(Created, 0);
    // An interface the class lacks: made, asked, given back.
    EXPECT_EQ(factory->createInstance(reinterpret_cast<char const*>(ProbeId), IPluginFactory::iid.data(), &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The object was made once and destroyed again, since it lacked the interface asked for.
    EXPECT_EQ(Created, 1);
    EXPECT_EQ(Live, 0);
    ASSERT_EQ(factory->createInstance(reinterpret_cast<char const*>(ProbeId), IComponent::iid.data(), &obj), kResultOk);
    EXPECT_EQ(Live, 1);
    // Success hands over exactly one reference: a single release returns 0 and destroys the Probe.
    EXPECT_EQ(static_cast<IComponent*>(obj)->release(), 0u);
    EXPECT_EQ(Live, 0);
    // A null interface id or a null out-pointer is refused as kInvalidArgument.
    EXPECT_EQ(factory->createInstance(reinterpret_cast<char const*>(ProbeId), nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(reinterpret_cast<char const*>(ProbeId), IComponent::iid.data(), nullptr),
              kInvalidArgument);
    factory->release();

    // A null from the create function is reported as kNoInterface rather than handed out.
    factory = makeFactory(&createNothing);
    EXPECT_EQ(factory->createInstance(reinterpret_cast<char const*>(ProbeId), IComponent::iid.data(), &obj),
              kNoInterface);
    factory->release();
}

TEST(CPluginFactory, AnswersItsThreeLevelsAndBadIndexes)
{
    CPluginFactory* factory = makeFactory(&createProbe);
    // Every factory level and FUnknown answer with the same pointer; each successful query adds a
    // reference, which is why each one is released.
    for (InterfaceId const* id : {&IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid, &FUnknown::iid}) {
        void* obj = nullptr;
        EXPECT_EQ(factory->queryInterface(id->data(), &obj), kResultOk);
        EXPECT_EQ(obj, static_cast<IPluginFactory3*>(factory));
        factory->release();
    }
    void* obj = nullptr;
    EXPECT_EQ(factory->queryInterface(IComponent::iid.data(), &obj), kNoInterface);
    PClassInfo info;
    PClassInfo2 info2;
    PClassInfoW infoW;
    EXPECT_EQ(factory->countClasses(), 1);
    // Both -1 and 1 lie outside the single class at index 0.
    for (int32 index : {-1, 1}) {
        EXPECT_EQ(factory->getClassInfo(index, &info), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &info2), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(index, &infoW), kInvalidArgument);
    }
    EXPECT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(std::string(info.name), "Probe");
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
    // A result of 0 shows every query was balanced and the creator's reference was the last.
    EXPECT_EQ(factory->release(), 0u);
}

namespace {

// A stand-alone object carrying the project's identity attributes.
class ProjectObject {
public:
    // Fills a fresh object with the identity attributes a factory is built from.
    explicit ProjectObject(char const* uuid)
    {
        object = new ziq::CObject;
        set("plugin-uuid", uuid);
        set("app-vendor", "Quarmel");
        set("app-vendor-url", "https://www.quarmel.example/");
        set("app-vendor-email", "support@quarmel.example");
        set("app-name", "Quendralux");
        set("app-version", "2.3");
        set("plugin-category-vst3", "Fx|Reverb");
    }
    ~ProjectObject() { delete object; }
    void set(char const* name, char const* value)
    {
        // A null value is skipped, so the nullptr case leaves plugin-uuid unset.
        if (value) {
            EXPECT_EQ(object->setAttributeLiteral(ziq::CString(name), ziq::CString(value), false), 0);
        }
    }
    ziq::CObject* object;
};

} // namespace

TEST(CModuleEntry, ParsesTheClassIdFromTheProjectOrMakesNoFactory)
{
    // The class id the test expects to be parsed from the valid uuid strings.
    unsigned char const expected[16] = {0x4B, 0x6A, 0x02, 0x27, 0xCB, 0xA6, 0x4A, 0xD3,
                                        0x85, 0xEB, 0xBF, 0x62, 0x44, 0xB4, 0x99, 0x43};
    // Upper- and lower-case hex are both accepted, and any separator may stand between the groups
    // (third row); one digit short, a non-hex character or no uuid at all gives no factory.
    struct Case {
        char const* uuid;
        bool made;
    } const cases[] = {{"4B6A0227-CBA6-4AD3-85EB-BF6244B49943", true},  {"4b6a0227-cba6-4ad3-85eb-bf6244b49943", true},
                       {"4B6A0227_CBA6x4AD3+85EB BF6244B49943", true},  {"4B6A0227-CBA6-4AD3-85EB-BF6244B4994", false},
                       {"4B6A0227-CBA6-4AD3-85EB-BF6244B4994G", false}, {nullptr, false}};
    for (auto const& c : cases) {
        // Records are reset for each case so each uuid is parsed anew; otherwise the records,
        // which are filled only once, would keep the first case's id.
        CModuleEntry::resetRecords();
        ProjectObject project(c.uuid);
        IPluginFactory* factory = CModuleEntry::getPluginFactory(project.object, &createProbe);
        EXPECT_EQ(factory != nullptr, c.made) << (c.uuid ? c.uuid : "(none)");
        if (!factory)
            continue;
        PClassInfo2 info;
        ASSERT_EQ(static_cast<IPluginFactory3*>(factory)->getClassInfo2(0, &info), kResultOk);
        EXPECT_EQ(std::memcmp(info.cid, expected, 16), 0);
        factory->release();
        // After the last release the global factory pointer is cleared, so the next call builds a
        // new factory.
        EXPECT_EQ(gPluginFactory, nullptr);
    }
    // A null project gives no factory.
    EXPECT_EQ(CModuleEntry::getPluginFactory(nullptr, &createProbe), nullptr);
}

TEST(CModuleEntry, OneFactoryAtATimeWithRecordsFilledOnce)
{
    CModuleEntry::resetRecords();
    ProjectObject project("4B6A0227-CBA6-4AD3-85EB-BF6244B49943");
    IPluginFactory* first = CModuleEntry::getPluginFactory(project.object, &createProbe);
    ASSERT_NE(first, nullptr);
    // A second call returns the same factory with one more reference, so releasing `second` leaves
    // `first` alive.
    IPluginFactory* second = CModuleEntry::getPluginFactory(project.object, &createProbe);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->countClasses(), 1);
    second->release();

    PFactoryInfo factoryInfo;
    ASSERT_EQ(first->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_EQ(std::string(factoryInfo.vendor), "Quarmel");
    EXPECT_EQ(std::string(factoryInfo.url), "https://www.quarmel.example/");
    EXPECT_EQ(std::string(factoryInfo.email), "support@quarmel.example");
    EXPECT_EQ(factoryInfo.flags, PFactoryInfo::kUnicode);
    // Returns 0 here because both references have now been released.
    EXPECT_EQ(first->release(), 0u);

    // A changed project after the first factory: the records stay as filled.
    project.set("app-name", "Other");
    // A new factory is built, since the global pointer was cleared, but it reuses the records
    // filled the first time, so the name stays the earlier one, not "Other".
    IPluginFactory* again = CModuleEntry::getPluginFactory(project.object, &createProbe);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(gPluginFactory, nullptr);
    PClassInfo2 info;
    ASSERT_EQ(static_cast<IPluginFactory2*>(again)->getClassInfo2(0, &info), kResultOk);
    EXPECT_EQ(again->countClasses(), 1);
    EXPECT_EQ(std::string(info.name), "Quendralux");
    EXPECT_EQ(std::string(info.category), "Audio Module Class");
    EXPECT_EQ(std::string(info.subCategories), "Fx|Reverb");
    EXPECT_EQ(std::string(info.version), "2.3");
    EXPECT_EQ(std::string(info.sdkVersion), "VST 3.5.1");
    // The class record's vendor field is expected to be empty, its flags to be 0, and its
    // cardinality to be the given constant.
    EXPECT_EQ(info.vendor[0], 0);
    EXPECT_EQ(info.classFlags, 0u);
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    again->release();
}

TEST(CModuleEntry, EntryAndExitNestAndNeverFail)
{
    // The entry count is shared across the whole process, so the test compares against the count
    // at its start rather than against zero.
    int const before = CModuleEntry::getEntryCount();
    EXPECT_TRUE(CModuleEntry::moduleEntry(nullptr));
    EXPECT_TRUE(CModuleEntry::moduleEntry(nullptr));
    EXPECT_EQ(CModuleEntry::getEntryCount(), before + 2);
    EXPECT_TRUE(CModuleEntry::moduleExit());
    EXPECT_TRUE(CModuleEntry::moduleExit());
    EXPECT_EQ(CModuleEntry::getEntryCount(), before);
    // An unmatched exit stays harmless.
    if (before == 0) {
        EXPECT_TRUE(CModuleEntry::moduleExit());
        EXPECT_EQ(CModuleEntry::getEntryCount(), 0);
    }
}
