// Where the user left a window, relative to the window it was opened from:
// the application data item "winpos-<parent id>-<own id>" holds the offset
// in unscaled points, written when the window has moved and read back when
// its native window is made.
#include "Core/App/CAppData.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "UI/Views/CView.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziq {

namespace {

double uiScale()
{
    return LocalSettings.uiScale > 0 ? LocalSettings.uiScale : 1.0;
}

CString positionId(CWindowRenderer const& window)
{
    CObject const* root = window.getParent();
    return root ? root->getStringAttribute("window-position-id") : CString();
}

// Splits at blanks only; runs of blanks are one separator.
int splitAtBlanks(CString const& text, CString (&parts)[3])
{
    int count = 0;
    int const length = text.getLength();
    for (int i = 0; i < length;) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        int end = i;
        while (end < length && text[end] != ' ')
            ++end;
        if (count == 3)
            return 4;
        parts[count++] = text.substr(i, end - i);
        i = end;
    }
    return count;
}

} // namespace

CAppData& CWindowRenderer::getPositionStore() const
{
    if (isWindowPositionStoredGlobally)
        return AppDataGlobal;
    return AppDataLocal;
}

long CWindowRenderer::storeWindowPosition()
{
    if (!isWindowPositionStored)
        return 0;
    // Without a parent window there is no origin to measure from.
    CWindowRenderer* parent = getParentWindow();
    if (!parent)
        return 0;
    CString const key = CString("winpos-") + positionId(*parent) + CString("-") + positionId(*this);
    CPoint const from = parent->getWindowActualOrigin();
    CPoint const at = getWindowActualOrigin();
    double const scale = uiScale();
    CString const value =
        CString::ftos((at.x - from.x) / scale, 0) + CString(" ") + CString::ftos((at.y - from.y) / scale, 0);
    getPositionStore().setString(key, value, this);
    return 0;
}

long CWindowRenderer::restoreWindowPosition()
{
    if (!isWindowPositionStored || !rootView || !rootView->getBoolAttribute("is-window-position-storing-enabled"))
        return 0;
    CWindowRenderer* parent = getParentWindow();
    if (!parent)
        return 0;
    CString const parentId = positionId(*parent);
    if (parentId.isEmpty()) {
        CConsole::logLine(getFullName(), "Parent window position ID is empty.");
        return 0;
    }
    CString const ownId = positionId(*this);
    if (ownId.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
    CString const value = getPositionStore().getString(CString("winpos-") + parentId + CString("-") + ownId, CString());
    CString parts[3];
    if (splitAtBlanks(value, parts) != 2)
        return 0;
    CPoint const from = parent->getWindowActualOrigin();
    double const scale = uiScale();
    double const x = from.x + parts[0].getInt(0) * scale;
    double const y = from.y + parts[1].getInt(0) * scale;
    if (long err = setAttribute("x", x, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttribute("y", y, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowRenderer::onWinPosStoreTimer()
{
    // Nothing to measure before the native window exists; the change waits.
    if (!isWindowPositionChanged || !isWindowCreated)
        return 0;
    isWindowPositionChanged = false;
    if (long err = storeWindowPosition())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
