/*
 * Sets and reads an object's attributes and runs their registered handlers, either at once or
 * deferred on a pending list that runPendingHandlers empties. setAttributes defers every handler
 * and then runs them together when callNow is set. A read-only object ignores both and returns 0.
 * A missing attribute reads as 0, false, 0.0 or the empty string.
 */
#include "Core/CObject.h"

namespace ziq {

long CObject::setAttribute(CString const& name, CString const& value, bool callNow)
{
    return setAttributeFrame(name, callNow, [&value](CAttribute& a) { a.assignOptimal(value); });
}

long CObject::setAttribute(CString const& name, CAttribute const& value, bool callNow)
{
    return setAttributeFrame(name, callNow, [&value](CAttribute& a) { a.assignValues(value); });
}

long CObject::setAttributes(CAttributeMap const& values, bool callNow)
{
    if (readOnly)
        return 0;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Stops at the first error; attributes set before it keep their new values.
        if (long err = setAttribute(it->key, it->value, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (callNow) {
        if (long err = runPendingHandlers())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CObject::callAttributeHandler(CString const& name, CAttribute& value, bool callNow)
{
    if (!(value.marks & CAttribute::MarkHandlerResolved)) {
        // The handler is resolved once and cached in the attribute. When no handler is found, the
        // mark stays unset, so a handler registered later is still found.
        auto* found = attributeHandlers ? attributeHandlers->findNode(name) : nullptr;
        if (!found || !found->value)
            return 0;
        value.handler = found->value;
        value.marks |= CAttribute::MarkHandlerResolved;
    }
    if (callNow) {
        if (long err = value.handler(this, value))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    // The mark keeps an attribute on the list only once. New entries go to the front, so handlers
    // run newest first: setting a and then b runs b's handler before a's.
    if (!(value.marks & CAttribute::MarkPending)) {
        value.marks |= CAttribute::MarkPending;
        value.pendingLink = pendingList;
        pendingList = &value;
    }
    return 0;
}

long CObject::runPendingHandlers()
{
    if (readOnly)
        return 0;
    // The list is detached first, so handlers that defer more attributes start a new list rather
    // than changing the one being walked. The mark is cleared before each call, so a handler may
    // requeue its own attribute, but a failing one is not requeued.
    CAttribute* next = pendingList;
    pendingList = nullptr;
    while (next) {
        CAttribute& value = *next;
        value.marks &= ~CAttribute::MarkPending;
        next = value.pendingLink;
        if (long err = value.handler(this, value)) {
            // The handlers not run yet stay queued, behind any deferred since.
            CAttribute** tail = &pendingList;
            while (*tail)
                tail = &(*tail)->pendingLink;
            *tail = next;
            return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

CAttribute const* CObject::findAttribute(CString const& name) const
{
    auto* found = attributes.findNode(name);
    return found ? &found->value : nullptr;
}

int CObject::getIntAttribute(CString const& name) const
{
    CAttribute const* a = findAttribute(name);
    return a ? a->getInt(0) : 0;
}

bool CObject::getBoolAttribute(CString const& name) const
{
    CAttribute const* a = findAttribute(name);
    return a ? a->getBool(false) : false;
}

double CObject::getDoubleAttribute(CString const& name) const
{
    CAttribute const* a = findAttribute(name);
    return a ? a->getDouble(0.0) : 0.0;
}

CString const& CObject::getStringAttribute(CString const& name) const
{
    CAttribute const* a = findAttribute(name);
    return a ? a->getString() : CString::EmptyString;
}

} // namespace ziq
