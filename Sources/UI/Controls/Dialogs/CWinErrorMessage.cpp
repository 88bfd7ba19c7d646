#include "UI/Controls/Dialogs/CWinErrorMessage.h"

#include "Core/App/CClipboard.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

namespace {

// The opener's texts that come from outside: an error message may hold
// braces or anything else, and must not become a link or a lookup.
char const* const WinErrorMessageLiteralAttrs[] = {"title-message", "title"};

bool isWinErrorMessageLiteral(CString const& name)
{
    for (char const* literal : WinErrorMessageLiteralAttrs)
        if (name == CString(literal))
            return true;
    return false;
}

} // namespace

CObject* CWinErrorMessage::create()
{
    return new CWinErrorMessage;
}

void CWinErrorMessage::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regEvent(CControlEvents::CopyToClipboard, &_onCopyToClipboard);
}

long CWinErrorMessage::init()
{
    // The creation attributes go through the substituting setter; the
    // outside texts are held back and stored literally after it.
    CAttributeMap const* given = creationAttributes;
    CAttributeMap rest;
    if (given) {
        for (auto it = given->begin(); it != given->end(); ++it)
            if (!isWinErrorMessageLiteral(it->key))
                rest[it->key].assignValues(it->value);
        creationAttributes = &rest;
    }
    long const initErr = CWinDrag::init();
    creationAttributes = given;
    if (initErr)
        return ZIQ_PASS_OBJECT_ERROR(initErr);
    if (!given)
        return 0;
    for (char const* name : WinErrorMessageLiteralAttrs) {
        auto* node = given->findNode(CString(name));
        if (!node)
            continue;
        CString text;
        node->value.getStringConst(text, CString::EmptyString);
        if (long err = setAttributeLiteral(name, text, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CWinErrorMessage::onCopyToClipboard()
{
    CClipboard::setText(getStringAttribute("title-message"));
    return 0;
}

long CWinErrorMessage::_onCopyToClipboard(CObject* object)
{
    if (long err = static_cast<CWinErrorMessage*>(object)->onCopyToClipboard())
        return createErrorCode(err, "Sources/UI/Controls/Dialogs/CWinErrorMessage", 34, CString());
    return 0;
}

} // namespace ziq
