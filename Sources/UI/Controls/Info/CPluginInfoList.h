#pragma once
// The product list ("ui:plugin-infolist"): pages through the items under
// its child "plugins", each with a title, a text and an address, and
// publishes the current one as "current-text", "current-title" and
// "current-url" for the views that link to them. "sel-next" and "sel-prev"
// step with wrap-around.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Text/CString.h"
#include "UI/Views/CView.h"

namespace ziq {

class CPluginInfoList : public CView {
public:
    static constexpr char const* Tag = "ui:plugin-infolist";

    struct CPluginInfoStruct {
        CString text;
        CString title;
        CString url;
    };

    // 0 to count - 1 once initChilds has succeeded.
    int32_t currentIndex = 0;
    CStructArray<CPluginInfoStruct, 8> items;

    ~CPluginInfoList() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Reads the items once and selects the first; fails without any.
    long initChilds() override;
    virtual long onSelNext();
    virtual long onSelPrev();
    long selectNextPlugin(int step);

    static long _onSelNext(CObject* object);
    static long _onSelPrev(CObject* object);
};

} // namespace ziq
