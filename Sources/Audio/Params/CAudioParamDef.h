#pragma once
// The definition object of one audio parameter ("audio:param"): reads its
// attributes once, in init, into a description that parameters and value
// storages are then made from. Later attribute changes do not reach it.
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Objects/CObject.h"

namespace ziq {

class CAudioParamDef : public CObject {
public:
    static constexpr char const* Tag = "audio:param";

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    // Plain "name|short;name|short" lists, or "@item" / "@/item" naming a
    // list of banks in the local / global application data, whose first
    // bank's preset names become the states.
    long parseStateNames(CString const& text);

    // The states of a list's bytes (a bank count, then bank records); text
    // is the attribute, for the messages.
    long parseStateNamesFromBank(CString const& text, CAudioRawData const& bytes);

    CAudioParamInfo const& getParamInfo() const { return paramInfo; }

private:
    // The raw bytes of an "alst" item of the application data; empty when
    // the item cannot be had.
    static void readAppDataList(CString const& item, bool global, CAudioRawData& out);

    CAudioParamInfo paramInfo;
};

} // namespace ziq
