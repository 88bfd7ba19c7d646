#pragma once
// The host-visible parameters of an instance ("audio:ext-param-list"), in
// the order they were added as children: a parameter's position in the list
// is its host parameter id. Other children are not listed.
#include "Audio/CAudioHostParam.h"
#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"

namespace ziq {

class CAudioExtParam;

class CAudioExtParamList : public CObject, public CAudioHostParamList {
public:
    static constexpr char const* Tag = "audio:ext-param-list";

    CAudioExtParamList();
    ~CAudioExtParamList() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long performAddChild(CObject* child) override;
    void performRemoveChild(CObject* child) override;

    int getExtParamCount() const { return extParams.getItemCount(); }
    // The parameter of host id `index`, or null outside the list.
    CAudioExtParam* getExtParam(int index) const;

    int getHostParamCount() const override { return getExtParamCount(); }
    CAudioHostParam* getHostParam(int index) const override;

private:
    CArray<CAudioExtParam*, 4 * sizeof(void*)> extParams;
};

} // namespace ziq
