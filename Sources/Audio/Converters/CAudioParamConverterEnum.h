#pragma once
// Enumerated parameters: whole-number states shown by name. Names come from
// the converter's own "state-names" first, then from the description.
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/Containers/CArray.h"

namespace ziq {

class CAudioParamConverterEnum : public CAudioParamConverterRound {
public:
    // Longest short name a state keeps.
    static constexpr int ShortNameLength = 7;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);
    static long _attrStateNames(CObject* object, CAttribute& value);

    // A number (a real value) or a state's name (its position above the
    // rounded minimum).
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* success) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* success) const override;
    // Form 1: the short name's first 3 characters; form 2: the short name;
    // others: the full name. "Reserve" ("Rsv") past the known states.
    CString convertRealToString(CAudioParamInfo const& info, int component, double real, CAudioParamData const* data,
                                int form) const override;

    // "Name;Name|Short;..." replaces both lists.
    virtual long attrStateNames(CAttribute& value);

    // On a match sets index to base plus the state's position.
    bool convertStateNameToIndex(CString const& text, CAudioParamInfo const& info, int base, int& index) const;

    CStructArray<CString, 32> const& getStateNames() const { return stateNames; }
    CStructArray<CString, 32> const& getShortNames() const { return shortNames; }

protected:
    CStructArray<CString, 32> stateNames;
    CStructArray<CString, 32> shortNames;
};

} // namespace ziq
