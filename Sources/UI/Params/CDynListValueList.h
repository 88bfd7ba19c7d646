#pragma once
// Object "ui:dynlist-value-list": a value list shown as a computed list, one
// item per entry. An entry "title<sep>number" gives the item text "title"
// and the value number; other entries keep their whole text and take their
// index as value. Every list id shows the same items.
//
// assignValueList is how a control binds the list its attribute names: a
// computed list directly, a value list through a new wrapper child.
#include "Core/Objects/CTarget.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CValueList.h"

namespace ziq {

class CDynListValueList : public CDynListObject {
public:
    static constexpr char const* Tag = "ui:dynlist-value-list";
    // The wrapper's name under its owner.
    static constexpr char const* ChildName = "dynlist-value-list";

    ~CDynListValueList() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Binds the value list named by "value-list" (required) and follows its
    // "values-changed".
    long init() override;
    // As notifyDynListChange.
    virtual long onValuesChanged();
    static long _onValuesChanged(CObject* object);

    void generateList(int listId, CStructArray<CString, 32>& items) override;

    // Binds `target` to the list named by the owner's attribute `attrName`;
    // `eventName` then runs on the owner at binding, on every change of the
    // object the target resolves to, and on every "dynamic-list-updated".
    // Fails only when the child cannot be made, or with `required` when
    // the name resolves to no list.
    static long assignValueList(CObject* owner, CTarget<CDynListObject*>& target, CString const& attrName,
                                CString const& eventName, bool required);

private:
    void appendItems(int listId, CStructArray<CString, 32>& items);

    CTarget<CValueList*> valueList;
    bool isGenerating = false;
    bool isChangePending = false;
};

} // namespace ziq
