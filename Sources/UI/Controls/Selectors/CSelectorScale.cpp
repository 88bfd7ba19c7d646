/*
 * Keeps a row of percentage buttons in step with a scale factor and stores the user's pick.
 * initChilds binds the shared attribute named by "shared-attribute" and marks the button nearest
 * the initial "scale". Later "scale" writes go through attrScale to the same handleScale.
 * setActiveButton lets the base switch buttons, then writes the chosen factor to the shared
 * attribute only when a user click changed the choice. Factors are read from the button titles
 * again on every call.
 */
#include "UI/Controls/Selectors/CSelectorScale.h"

#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"

namespace ziq {

CSelectorScale::~CSelectorScale()
{
    sharedAttribute.reset();
}

CObject* CSelectorScale::create()
{
    return new CSelectorScale;
}

void CSelectorScale::registerHandlers(CObjectHandlers& handlers)
{
    CSelector::registerHandlers(handlers);
    handlers.regAttribute("scale", &_attrScale);
}

// Drops every '%' wherever it sits and parses the rest: "125%" gives "125", so 1.25; a title with
// no number gives 0.0.
double CSelectorScale::getButtonFactor(int index) const
{
    CString const& title = buttons[index]->getStringAttribute("title");
    CString digits;
    for (int i = 0; i < title.getLength(); ++i) {
        if (title[i] != '%')
            digits.append(title.substr(i, 1));
    }
    return digits.getDouble(0.0) / 100.0;
}

long CSelectorScale::initChilds()
{
    if (long err = CSelector::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    sharedAttribute.bind(this, CString(), CString(), nullptr, "shared-attribute");
    if (long err = handleScale(getDoubleAttribute("scale")))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSelectorScale::attrScale(CAttribute& value)
{
    if (long err = handleScale(value.getDouble(0.0)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Scans all buttons for the smallest distance, and the strict < keeps the earlier button on a tie.
// With titles 100%, 125%, 150% and scale 1.3 the distances are 0.3, 0.05 and 0.2, so button 1 is
// marked.
long CSelectorScale::handleScale(double scale)
{
    double best = NoDistance;
    int bestIndex = -1;
    for (int i = 0; i < buttons.getItemCount(); ++i) {
        double const distance = std::fabs(getButtonFactor(i) - scale);
        if (distance < best) {
            best = distance;
            bestIndex = i;
        }
    }
    // The index is -1 when there are no buttons or every distance is at least NoDistance.
    if (long err = setAttribute("active-button", bestIndex, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSelectorScale::setActiveButton(int index, bool byUser)
{
    int const previous = activeIndex;
    if (long err = CSelector::setActiveButton(index, byUser))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Marks set by code and clicks on the button that is already active store nothing.
    if (activeIndex == previous || !byUser || index < 0 || index >= buttons.getItemCount())
        return 0;
    CSharedAttribute* shared = sharedAttribute.get();
    if (!shared)
        return 0;
    // What is stored becomes the scale of every editor from the next start:
    // a title that is no sane factor must not shrink or blow up the editor.
    double const factor = getButtonFactor(index);
    if (!(factor >= MinScale && factor <= MaxScale)) {
        CConsole::logLine(getFullName(), "Scale '%s' of button %i is outside %.1f to %.1f; not stored",
                          buttons[index]->getStringAttribute("title").convertToASCII().c_str(), index, MinScale,
                          MaxScale);
        return 0;
    }
    // The choice is shown already; a store that failed is the log's.
    long err = shared->setValue(CString::ftos(factor, 4));
    if (err) {
        err = ZIQ_PASS_OBJECT_ERROR(err);
        CSystem::echoErrorCodeInfo(err);
    }
    return 0;
}

long CSelectorScale::_attrScale(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CSelectorScale*>(object)->attrScale(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
