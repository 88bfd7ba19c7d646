/*
 * Keeps the process-wide window order as one attached backend pointer. get() falls back to the
 * headless store, whose indexOf scans its front-to-back list and gives -1 for 0 or any unlisted
 * handle.
 */
#include "Platform/CPlatWindowOrder.h"

#include <cstddef>

namespace ziq {

namespace {
CPlatWindowOrder* attached = nullptr;
} // namespace

CPlatWindowOrder* CPlatWindowOrder::get()
{
    return attached ? attached : &CPlatHeadlessWindowOrder::instance();
}

void CPlatWindowOrder::attachBackend(CPlatWindowOrder* backend)
{
    attached = backend;
}

int CPlatHeadlessWindowOrder::indexOf(uint64_t window)
{
    if (window == 0)
        return -1;
    for (std::size_t i = 0; i < frontToBack.size(); ++i)
        if (frontToBack[i] == window)
            return static_cast<int>(i);
    return -1;
}

CPlatHeadlessWindowOrder& CPlatHeadlessWindowOrder::instance()
{
    static CPlatHeadlessWindowOrder order;
    return order;
}

} // namespace ziq
