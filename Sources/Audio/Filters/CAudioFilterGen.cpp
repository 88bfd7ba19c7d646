/*
 * Shared generator helpers: a name lookup into one band's parameter values, the parsing of a
 * generator's type attribute, and the normalisation of one biquad design into a stack item. The
 * bypass generator appends nothing.
 */
#include "Audio/Filters/CAudioFilterGen.h"

#include <cmath>

#include "Audio/DSP/CQDLAXFilterWorkspace.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

bool CAudioFilterGen::CParams::get(const char* name, double& value) const
{
    if (!names || !values)
        return false;
    auto* node = names->findNode(name);
    // A stored position outside 0 to valueCount - 1 counts as an unknown name, so a map longer
    // than the value buffer never reads past it.
    if (!node || node->value < 0 || node->value >= valueCount)
        return false;
    value = values[node->value];
    return true;
}

CAudioFilterGen::~CAudioFilterGen() = default;

long CAudioFilterGen::readType(const CString& text, int typeCount, int32_t& type, const char* message,
                               const char* sourcePath, int line, const CString& context)
{
    bool ok = true;
    // Empty text is type 0 without parsing. The unsigned compare rejects negative values and
    // values at or above typeCount in one test.
    const int value = text.isEmpty() ? 0 : text.getInt(0, &ok);
    if (!ok || unsigned(value) >= unsigned(typeCount))
        return createErrorCode(0, sourcePath, line, context, CString(message), text);
    type = value;
    return 0;
}

void CAudioFilterGen::appendBiquad(CAudioFilterStack& stack, CQDLAXContext* context, int filterId, double b0, double b1,
                                   double b2, double a0, double a1, double a2)
{
    // Dividing by a0 makes the leading denominator term 1, so only a1 and a2 are stored: a0 = 2,
    // a1 = -1 stores -0.5. A zero a0 gives infinities or NaN, and the check below returns before
    // any item is added.
    const double c[5] = {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    for (double v : c)
        if (!std::isfinite(v))
            return;

    CAudioFilterStackItem& item = stack.addItem();
    if (context) {
        cptr<CQDLAXFilterWorkspace*> workspace;
        context->getWorkspace(workspace);
        item.descr = workspace->getFilterDescr(filterId);
    }
    for (int i = 0; i < 3; ++i)
        item.numerator.add(c[i]);
    item.denominator.add(c[3]);
    item.denominator.add(c[4]);
}

CAudioFilterBypassGen::~CAudioFilterBypassGen() = default;

void CAudioFilterBypassGen::generate(CAudioFilterStack&, double, const CParams&, CQDLAXContext*) const {}

} // namespace ziq
