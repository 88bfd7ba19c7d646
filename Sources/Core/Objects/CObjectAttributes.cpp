/*
 * Stores attribute values, first expanding brace substitutions in string values. setAttribute
 * looks for a "{...}" pair and, unless the object is read-only or the name is empty,
 * substituteText rewrites a copy pass by pass. Each pass replaces one pair with another
 * attribute's value, a default or a scheme link's value, and setAttributeLiteral then stores the
 * result through setAttributeFrame. Literal spans keep later passes off the braces that a link
 * inserted. Attribute handlers are either called at once or queued on pendingList until
 * runPendingHandlers drains it.
 */
#include "Core/Objects/CObject.h"

namespace ziq {

namespace {

// Text that a scheme link brought into a substitution, [from, to): it is
// the scheme attribute's value as stored, which may be outside text, so its
// braces are never taken for a substitution.
struct CLiteralSpan {
    int from;
    int to;
};
using CLiteralSpans = CArray<CLiteralSpan, 4>;

// Returns the index of the first span holding pos, or -1.
int spanAt(CLiteralSpans const& spans, int pos)
{
    for (int i = 0; i < spans.getItemCount(); ++i)
        if (pos >= spans[i].from && pos < spans[i].to)
            return i;
    return -1;
}

// The pair a substitution pass works on: the last "{" and the first "}"
// after it, neither inside a literal span; false when there is none.
bool findSubstPair(CString const& text, CLiteralSpans const& spans, int& open, int& close)
{
    open = text.rfindChar('{');
    // A "{" inside a span is skipped by searching again before that span; in "a{b}{x}" with span
    // [4,7), position 4 gives way to 1.
    for (int k; open >= 0 && (k = spanAt(spans, open)) >= 0;)
        open = spans[k].from > 0 ? text.rfindChar('{', spans[k].from - 1) : -1;
    if (open < 0)
        return false;
    close = text.findChar('}', open + 1);
    for (int k; close >= 0 && (k = spanAt(spans, close)) >= 0;)
        close = text.findChar('}', spans[k].to);
    // If the last usable "{" has no usable "}" after it, there is no pair even when an earlier one
    // is complete: "{a}{" yields false.
    return close >= 0;
}

bool findSubstPair(CString const& text, int& open, int& close)
{
    return findSubstPair(text, CLiteralSpans(), open, close);
}

// The spans after a pass replaced [open, close] by `length` characters: those
// inside it were read as part of its expression.
void moveSpans(CLiteralSpans& spans, int open, int close, int length)
{
    // Replacing the 4 characters "{ab}" with 7 gives a shift of 3.
    int const shift = length - (close - open + 1);
    // Walking backwards keeps indices valid across erase(i); spans starting inside (open, close]
    // are dropped because their text is gone.
    for (int i = spans.getItemCount() - 1; i >= 0; --i) {
        if (spans[i].from > close) {
            spans[i].from += shift;
            spans[i].to += shift;
        } else if (spans[i].from > open) {
            spans.erase(i);
        }
    }
}

} // namespace

long CObject::setAttribute(CString const& name, CString const& value, bool callNow)
{
    int open = 0;
    int close = 0;
    // Read-only objects, empty names and values with no complete pair skip substitution; on a
    // substitution error nothing is stored.
    if (readOnly || name.isEmpty() || !findSubstPair(value, open, close))
        return setAttributeLiteral(name, value, callNow);
    CString text(value);
    if (long err = substituteText(name, text))
        return err;
    return setAttributeLiteral(name, text, callNow);
}

long CObject::setAttributeLiteral(CString const& name, CString const& text, bool callNow)
{
    return setAttributeFrame(name, callNow, [&text](CAttribute& a) { a.assignOptimal(text); });
}

long CObject::setAttributeLiteral(CString const& name, CAttribute const& value, bool callNow)
{
    return setAttributeFrame(name, callNow, [&value](CAttribute& a) { a.assignValues(value); });
}

long CObject::setAttribute(CString const& name, CAttribute const& value, bool callNow)
{
    int open = 0;
    int close = 0;
    // Only a String value is checked for braces; values of other types are copied whole.
    if (value.getType() == CAttribute::String && !readOnly && !name.isEmpty() &&
        findSubstPair(value.getString(), open, close)) {
        CString text;
        value.getStringConst(text, CString::EmptyString);
        if (long err = substituteText(name, text))
            return err;
        return setAttributeLiteral(name, text, callNow);
    }
    return setAttributeFrame(name, callNow, [&value](CAttribute& a) { a.assignValues(value); });
}

long CObject::substituteText(CString const& name, CString& text)
{
    // Growth cap: the starting length plus MaxSubstGrowth, computed in 64 bits so the sum cannot
    // overflow int.
    int64_t const maxLength = int64_t(text.getLength()) + MaxSubstGrowth;
    CLiteralSpans literals;
    int open = 0;
    int close = 0;
    // Each pass takes the last free "{" and the first "}" after it, so nesting resolves inside
    // out: in "x{a{b}}" the pass replaces "{b}" first, then the outer pair.
    for (int passes = 0; findSubstPair(text, literals, open, close); ++passes) {
        // A value that brings its own braces back would never end.
        if (passes == MaxSubstPasses || text.getLength() > maxLength)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                                   "@ziqstr_CObject_setAttribute_SubstLimit Substitutions for '%1' did not end "
                                   "after %2 passes.",
                                   name, CString::itos(passes, 0, 10));
        // The first "?" inside the pair splits expression from default: "{gain?0}" gives
        // expression "gain" and default "0".
        int const question = text.findChar('?', open + 1);
        bool const hasDefault = question >= 0 && question < close;
        int const end = hasDefault ? question : close;
        CString const expression = text.substr(open + 1, end - open - 1);
        CString const defaultText = hasDefault ? text.substr(question + 1, close - question - 1) : CString();
        CString const* replacement;
        bool const linked = !expression.isEmpty() && expression[0] == '*';
        // An empty expression reads the attribute being set, "@name" reads only the starting
        // object, "*name" links a scheme and ignores the default, and anything else searches up
        // the parent chain.
        if (expression.isEmpty())
            replacement = &getSubstAttr(name, name, defaultText, false);
        else if (expression[0] == '@')
            replacement = &getSubstAttr(expression.substr(1, -1), name, defaultText, true);
        else if (linked)
            replacement = &attachScheme(name, expression.substr(1, -1));
        else
            replacement = &getSubstAttr(expression, name, defaultText, false);
        int const length = replacement->getLength();
        text.replace(open, close - open + 1, *replacement);
        // Spans move before the link's span is added, so the new span is not shifted by its own
        // pass.
        moveSpans(literals, open, close, length);
        // What a link hands over is the value as its scheme object stores it,
        // as every later push is.
        if (linked && length > 0)
            literals.add(CLiteralSpan{open, open + length});
    }
    return 0;
}

CString const& CObject::getSubstAttr(CString const& expression, CString const& setAttrName, CString const& defaultText,
                                     bool ownOnly)
{
    // A key "/path" reads the attribute being set on the object at path, and "/path attr" reads
    // attr there; the "/" is stripped, so "/mixer gain" finds "mixer" from root.
    CString const& key = expression.isEmpty() ? setAttrName : expression;
    CObject* start = this;
    CString const* attrName = &key;
    CString afterBlank;
    if (!key.isEmpty() && key[0] == '/') {
        int const blank = key.findChar(' ', 1);
        if (blank < 0) {
            start = findObjectInternal(key.substr(1, -1));
            attrName = &setAttrName;
        } else {
            start = findObjectInternal(key.substr(1, blank - 1));
            afterBlank = key.substr(blank + 1, -1);
            attrName = &afterBlank;
        }
    }
    // A path that finds no object gives the default; the reference returned points into the
    // attribute found or at defaultText.
    for (CObject const* o = start; o; o = ownOnly ? nullptr : o->parent) {
        if (CAttribute const* found = o->findAttribute(*attrName))
            return found->getString();
    }
    return defaultText;
}

long CObject::setAttributes(CAttributeMap const& values, bool callNow)
{
    if (readOnly)
        return 0;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Values are set with callNow false; on the first error, earlier values stay set and
        // runPendingHandlers is not reached.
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
    // Resolved from attributeHandlers once and cached on the attribute; with no table or no entry
    // nothing is marked, so the next call looks again.
    if (!(value.marks & CAttribute::MarkHandlerResolved)) {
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
    // MarkPending keeps an attribute from entering the intrusive list twice; the list is pushed at
    // its head, so handlers later run newest first.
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
    // The list is detached first so that handlers which defer again start a fresh list;
    // MarkPending is cleared before each call so a handler can requeue its own attribute.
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
