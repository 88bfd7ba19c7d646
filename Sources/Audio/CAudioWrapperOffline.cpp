/*
 * A wrapper with no host behind it: each host notification only increments a counter and ignores
 * its arguments, and build runs init followed by postInit.
 */
#include "Audio/CAudioWrapperOffline.h"

namespace ziq {

void CAudioWrapperOffline::setAutomationValue(int index, double value)
{
    (void)index;
    (void)value;
    ++automationValueCount;
}

void CAudioWrapperOffline::updateProgramDisplay()
{
    ++programDisplayCount;
}

void CAudioWrapperOffline::performBeginParamEdit(int index)
{
    (void)index;
    ++editBracketCount;
}

void CAudioWrapperOffline::performEndParamEdit(int index)
{
    (void)index;
    // Begin and end share one counter, so a balanced edit bracket adds 2.
    ++editBracketCount;
}

void CAudioWrapperOffline::reportLatencyChange(int samples)
{
    (void)samples;
    ++latencyReportCount;
}

long CAudioWrapperOffline::build()
{
    // postInit runs only when init returned 0, because it uses the objects init found.
    if (long err = init())
        return err;
    postInit();
    return 0;
}

} // namespace ziq
