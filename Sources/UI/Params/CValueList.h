#pragma once
// Object "ui:value-list-manual": a list of entries for list views and
// selectors. Code that computes the entries itself replaces them with
// setValues; listeners hear "values-changed".
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace ziq {

class CValueList : public CObject {
public:
    static constexpr char const* Tag = "ui:value-list-manual";

    ~CValueList() override;
    static CObject* create();
    static long registerClass();

    // Replaces the entries and sends "values-changed", also when nothing
    // differs.
    long setValues(CStructArray<CString, 32> const& values);
    CStructArray<CString, 32> const& getValues() const { return values; }

private:
    CStructArray<CString, 32> values;
};

} // namespace ziq
