#pragma once
// What a view area reports to: its view.
#include "Core/Memory/CCheckedObject.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CRectangle.h"

namespace ziq {

class CViewAreaUpdateHandler : public CCheckedObject {
public:
    bool isDebug = false;
    CString debugName;

    ~CViewAreaUpdateHandler() override;
    // The area's new total and clip rectangles. The base logs them when
    // isDebug is set.
    virtual long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip);
    // Recomputes the view's compact size from its content; the base has none.
    virtual long updateCompactSize();
};

} // namespace ziq
