#pragma once
// Object "ui:value-list-manual": an ordered list of text entries for popups,
// selectors, labels and text views, announced with "values-changed".
//
// Each entry is held whole (the full values) and cut before the last
// occurrence of "separator-char" (the short values), so that an entry can
// carry a title and a trailing part read separately. The entries come from
// the object's document children ("content", "ui:textview-br",
// "ui:textview-p"), from a subclass's updateValues, or from setValues.
// A rebuild announces only a change; setValues always announces.
#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CValueList : public CObject {
public:
    static constexpr char const* Tag = "ui:value-list-manual";
    // The entry "add-empty-value" puts first.
    static constexpr char const* EmptyValue = "---";

    ~CValueList() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Reads "add-empty-value", "is-add-manual-items" and "separator-char";
    // later changes of them have no effect.
    long init() override;
    // The first rebuild with children, then "value-list-ready".
    long initChilds() override;

    // Replaces both forms with `values` as they are (no cut, no "---", no
    // limit) and sends "values-changed", also when nothing differs.
    long setValues(CStructArray<CString, 32> const& values);
    // The whole entries when `full`, else the short ones.
    CStructArray<CString, 32> const& getValues(bool full) const { return full ? fullValues : shortValues; }
    CString const& getSeparator() const { return separator; }
    int getLeadingItemCount() const { return leadingItemCount; }
    int getMaxCapacity() const { return maxCapacity; }

    // Rebuilds: leading entries, updateValues, the limit, the short forms;
    // stores and announces only when something differs.
    long doUpdateValues();

    // Appends the entries that `object`'s children describe.
    static void convertObjectToStrings(CObject const* object, CStructArray<CString, 32>& values);

    virtual long attrMaxCapacity(CAttribute& value);
    virtual long onUpdateValues();
    static long _attrMaxCapacity(CObject* object, CAttribute& value);
    static long _onUpdateValues(CObject* object);

protected:
    // Appends this list's own entries to `values`, which holds the leading
    // ones; the base appends the children's entries. An error abandons the
    // rebuild. An override may also empty `values`.
    virtual long updateValues(CStructArray<CString, 32>& values);

    bool isAddEmptyValue = false;
    bool isAddManualItems = false;

private:
    int leadingItemCount = 0;
    int maxCapacity = 0;
    CString separator;
    CStructArray<CString, 32> shortValues;
    CStructArray<CString, 32> fullValues;
};

} // namespace ziq
