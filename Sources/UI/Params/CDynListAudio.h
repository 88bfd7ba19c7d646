#pragma once
// The base of computed lists whose items follow UI parameters. A subclass
// declares numbered slots in its init, each naming the child UI parameter
// that feeds it; the children attach themselves as they initialise. The
// list keeps whether every slot that counts for activity has an active UI
// parameter (isAllActive), announces "dynamic-list-updated" when that
// completeness changes and on every state update of an attached parameter,
// and fails its child creation when a required slot got no UI parameter.
// The items themselves are the subclass's generateList.
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CUIParamUpdateHandler.h"

namespace ziq {

class CDynListAudio : public CDynListObject, public CUIParamUpdateHandler {
public:
    struct CParamListItem {
        bool isActive = false;
        bool isActivityRequired = true; // counts for isAllActive
        bool isRequired = true;         // must have a UI parameter after child creation
        CUIParam* param = nullptr;      // a child of the list; not owned
        CString paramName;
    };

    ~CDynListAudio() override;

    // The children's own set-up, then the check of the required slots.
    long initChilds() override;
    // A child UI parameter going away leaves its slots empty and inactive.
    void performRemoveChild(CObject* child) override;

    // Declares the slot or declares it again (keeping its UI parameter and
    // activity); clears isAllActive without announcing anything.
    void registerParamSlot(int slot, CString const& paramName, bool isActivityRequired, bool isRequired);
    // Sets the activity of every slot of that UI parameter; announces a
    // change when the completeness before and after differ.
    long assignParamActivity(CUIParam* param, bool isActive);

    // The UI-parameter callbacks.
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int offset, int count) override;

    bool getIsAllActive() const { return isAllActive; }
    // The declared slot, or null.
    CParamListItem const* findSlot(int slot) const;

protected:
    // True when no slot that counts for activity is inactive.
    bool computeCompleteness() const;

    bool isAllActive = false;
    CMap<int, CParamListItem> slots; // ascending slot order
};

} // namespace ziq
