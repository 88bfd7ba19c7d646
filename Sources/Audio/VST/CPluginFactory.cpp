/*
 * Holds the factory records and the reference-counted factory that hands them out. The record
 * constructors copy text into zero-filled fixed fields. Each registered class keeps its 8-bit
 * record and a widened 16-bit copy made at registration, so the class info calls only copy out.
 * createInstance finds a class by its 16-byte id, makes an instance with that class's creation
 * function and context, and returns the interface asked for. The global pointer names the live
 * factory and is cleared when that factory is deleted.
 */
#include "Audio/VST/CPluginFactory.h"

namespace ziq::vst {

CPluginFactory* gPluginFactory = nullptr;

void copyField(char8* field, int size, char8 const* text)
{
    std::memset(field, 0, size_t(size));
    if (!text)
        return;
    // At most size characters are copied. Text that fills the field leaves no terminator, while
    // shorter text ends in the zero fill: with size 4, "abcdef" gives abcd.
    for (int i = 0; i < size && text[i]; ++i)
        field[i] = text[i];
}

void copyField(char16* field, int size, char8 const* text)
{
    std::memset(field, 0, sizeof(char16) * size_t(size));
    if (!text)
        return;
    for (int i = 0; i < size && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

PFactoryInfo::PFactoryInfo(char8 const* vendorText, char8 const* urlText, char8 const* emailText, int32 flagBits)
    : PFactoryInfo()
{
    copyField(vendor, sizeof(vendor), vendorText);
    copyField(url, sizeof(url), urlText);
    copyField(email, sizeof(email), emailText);
    flags = flagBits;
}

PClassInfo2::PClassInfo2(void const* classId, int32 cardinalityValue, char8 const* categoryText, char8 const* nameText,
                         int32 flags, char8 const* subCategoriesText, char8 const* vendorText, char8 const* versionText,
                         char8 const* sdkVersionText)
    : PClassInfo2()
{
    if (classId)
        std::memcpy(cid, classId, sizeof(cid));
    cardinality = cardinalityValue;
    copyField(category, sizeof(category), categoryText);
    copyField(name, sizeof(name), nameText);
    classFlags = uint32(flags);
    copyField(subCategories, sizeof(subCategories), subCategoriesText);
    copyField(vendor, sizeof(vendor), vendorText);
    copyField(version, sizeof(version), versionText);
    copyField(sdkVersion, sizeof(sdkVersion), sdkVersionText);
}

namespace {

// A field of the 8-bit record may fill its size with no terminator.
void widenField(char16* out, int outSize, char8 const* in, int inSize)
{
    std::memset(out, 0, sizeof(char16) * size_t(outSize));
    for (int i = 0; i < inSize && i < outSize && in[i]; ++i)
        out[i] = static_cast<char16>(static_cast<unsigned char>(in[i]));
}

} // namespace

PClassInfoW::PClassInfoW(PClassInfo2 const& info) : PClassInfoW()
{
    // Category and subcategories stay 8-bit in the wide record and are copied as bytes; name,
    // vendor, version and SDK version are widened.
    std::memcpy(cid, info.cid, sizeof(cid));
    cardinality = info.cardinality;
    std::memcpy(category, info.category, sizeof(category));
    widenField(name, 64, info.name, sizeof(info.name));
    classFlags = info.classFlags;
    std::memcpy(subCategories, info.subCategories, sizeof(subCategories));
    widenField(vendor, 64, info.vendor, sizeof(info.vendor));
    widenField(version, 64, info.version, sizeof(info.version));
    widenField(sdkVersion, 64, info.sdkVersion, sizeof(info.sdkVersion));
}

CPluginFactory::CPluginFactory(PFactoryInfo const& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory()
{
    if (gPluginFactory == this)
        gPluginFactory = nullptr;
}

tresult CPluginFactory::queryInterface(TUID const queryId, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // The three factory interfaces and FUnknown all get the same IPluginFactory3 pointer, with one
    // reference added for the caller.
    if (IPluginFactory3::iid.matches(queryId) || IPluginFactory2::iid.matches(queryId) ||
        IPluginFactory::iid.matches(queryId) || FUnknown::iid.matches(queryId)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 CPluginFactory::addRef()
{
    // fetch_add returns the old count, so one is added to report the new count.
    return refCount.fetch_add(1) + 1;
}

uint32 CPluginFactory::release()
{
    uint32 const left = refCount.fetch_sub(1) - 1;
    // The last release deletes the factory; its destructor clears the global pointer if it names
    // this factory.
    if (left == 0)
        delete this;
    return left;
}

tresult CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 CPluginFactory::countClasses()
{
    return classes.getItemCount();
}

tresult CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (!info || index < 0 || index >= classes.getItemCount())
        return kInvalidArgument;
    // Copies only the first sizeof(PClassInfo) bytes of the stored 8-bit record, relying on the
    // two records sharing their leading fields.
    std::memcpy(static_cast<void*>(info), &classes[index].info8, sizeof(PClassInfo));
    return kResultOk;
}

tresult CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (!info || index < 0 || index >= classes.getItemCount())
        return kInvalidArgument;
    *info = classes[index].info8;
    return kResultOk;
}

tresult CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (!info || index < 0 || index >= classes.getItemCount())
        return kInvalidArgument;
    *info = classes[index].info16;
    return kResultOk;
}

tresult CPluginFactory::createInstance(FIDString cid, FIDString interfaceId, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !interfaceId)
        return kInvalidArgument;
    for (int i = 0; i < classes.getItemCount(); ++i) {
        ClassEntry const& entry = classes[i];
        // Compares all 16 id bytes; the first matching class is used.
        if (std::memcmp(entry.info8.cid, cid, 16) != 0)
            continue;
        FUnknown* instance = entry.create ? entry.create(entry.context) : nullptr;
        if (!instance)
            return kNoInterface;
        tresult const result = instance->queryInterface(interfaceId, obj);
        // The creation's reference is released after the query, leaving the caller the reference
        // the query returned.
        instance->release();
        // A success that leaves a null pointer counts as no interface.
        if (result != kResultOk || !*obj) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

tresult CPluginFactory::setHostContext(FUnknown* /*context*/)
{
    // The run loop that matters comes with the editor's frame.
    return kNotImplemented;
}

bool CPluginFactory::registerClass(PClassInfo2 const& info, CreateFunction create, void* context)
{
    // Ids are not checked for duplicates, and registration always succeeds; createInstance uses
    // the first class with a matching id.
    ClassEntry& entry = classes.add();
    entry.info8 = info;
    entry.info16 = PClassInfoW(info);
    entry.create = create;
    entry.context = context;
    return true;
}

} // namespace ziq::vst
