/*
 * Gives out the attached cursor backend or, with none, a headless singleton that counts hide, show
 * and warp calls and keeps the state they set.
 */
#include "Platform/CPlatCursor.h"

namespace ziq {

namespace {
CPlatCursor* attached = nullptr;
} // namespace

CPlatCursor* CPlatCursor::get()
{
    return attached ? attached : &CPlatHeadlessCursor::instance();
}

void CPlatCursor::attachBackend(CPlatCursor* backend)
{
    attached = backend;
}

void CPlatHeadlessCursor::hide()
{
    ++hideCalls;
    isHidden = true;
}

void CPlatHeadlessCursor::show()
{
    ++showCalls;
    isHidden = false;
}

void CPlatHeadlessCursor::warp(double toX, double toY)
{
    ++warpCalls;
    x = toX;
    y = toY;
}

CPlatPointerState CPlatHeadlessCursor::query()
{
    // The position is where the last warp or a test left it; buttons and keys are only what tests
    // set.
    return CPlatPointerState{x, y, isButtonL, isButtonR, isAlt, isCtrl, isShift};
}

CPlatHeadlessCursor& CPlatHeadlessCursor::instance()
{
    static CPlatHeadlessCursor cursor;
    return cursor;
}

} // namespace ziq
