/*
 * Gives view areas a default receiver: handleViewAreaUpdate logs the total and clip rectangles
 * under debugName when isDebug is set, and updateCompactSize computes nothing; both return 0.
 */
#include "UI/Layout/CViewAreaUpdateHandler.h"

#include <cfloat>

#include "Core/App/CConsole.h"

namespace ziq {

CViewAreaUpdateHandler::~CViewAreaUpdateHandler() = default;

long CViewAreaUpdateHandler::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip)
{
    if (!isDebug)
        return 0;
    CString const totalText = total.operator CString();
    // "no" marks a clip equal to the total.
    CString const clipText = clip.isNear(total, DBL_EPSILON) ? CString("no") : clip.operator CString();
    CString const name = debugName.convertToASCII();
    CConsole::logLine(CString::EmptyString, "handleViewAreaUpdate \"%s\" Total=%s Clip=%s", name.c_str(),
                      totalText.c_str(), clipText.c_str());
    return 0;
}

long CViewAreaUpdateHandler::updateCompactSize()
{
    return 0;
}

} // namespace ziq
