#pragma once
// The VST3 class factory interfaces and the records they fill. Records are
// laid out with natural alignment (nothing is packed on Linux); their text
// fields are cut at the field size, without a terminating 0 when full.
#include <cstddef>

#include "Audio/VST/FUnknown.h"

namespace ziq::vst {

// Copies `text` into a fixed field: the rest zero-filled, a text that fills
// the field cut with no terminator. A null text leaves the field empty.
void copyField(char8* field, int size, char8 const* text);
void copyField(char16* field, int size, char8 const* text);

struct PFactoryInfo {
    enum : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1,
        kLicenseCheck = 2,
        kComponentNonDiscardable = 8,
        kUnicode = 16
    };
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;

    PFactoryInfo() { std::memset(this, 0, sizeof(*this)); }
    PFactoryInfo(char8 const* vendorText, char8 const* urlText, char8 const* emailText, int32 flagBits);
};

struct PClassInfo {
    enum : int32 { kManyInstances = 0x7FFFFFFF };
    char cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];

    PClassInfo() { std::memset(this, 0, sizeof(*this)); }
};

struct PClassInfo2 {
    char cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];

    PClassInfo2() { std::memset(this, 0, sizeof(*this)); }
    PClassInfo2(void const* classId, int32 cardinalityValue, char8 const* categoryText, char8 const* nameText,
                int32 flags, char8 const* subCategoriesText, char8 const* vendorText, char8 const* versionText,
                char8 const* sdkVersionText);
};

struct PClassInfoW {
    char cid[16];
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];

    PClassInfoW() { std::memset(this, 0, sizeof(*this)); }
    // The 8-bit record widened byte by byte.
    explicit PClassInfoW(PClassInfo2 const& info);
};

class IPluginFactory : public FUnknown {
public:
    static constexpr InterfaceId iid{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F};

    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both arguments point to 16 raw id bytes.
    virtual tresult createInstance(FIDString cid, FIDString interfaceId, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr InterfaceId iid{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB};

    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr InterfaceId iid{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931};

    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
};

static_assert(sizeof(PFactoryInfo) == 452);
static_assert(sizeof(PClassInfo) == 116);
static_assert(sizeof(PClassInfo2) == 440);
static_assert(sizeof(PClassInfoW) == 696);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

} // namespace ziq::vst
