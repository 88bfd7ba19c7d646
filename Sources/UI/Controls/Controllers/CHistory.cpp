/*
 * Mirrors the interface client's copy of the undo history into a value list and a select button.
 * It enables or disables undo and redo from the list length and the selected item. Clicks and a
 * popup choice only ask the client for a new position. The display follows when the client's
 * undo-history notification comes back as the history-change event.
 */
#include "UI/Controls/Controllers/CHistory.h"

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Controls/CControlEvents.h"
#include "Other/Interface/CInterfaceEvents.h"

namespace ziq {

CHistory::~CHistory()
{
    interfaceClient.reset();
}

CObject* CHistory::create()
{
    return new CHistory;
}

void CHistory::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regEvent(CControlEvents::HistoryChange, CPlainEventHandler(&_onHistoryChange));
    handlers.regEvent(CControlEvents::RedoClicked, CPlainEventHandler(&_onRedoClicked));
    handlers.regEvent(CControlEvents::UndoClicked, CPlainEventHandler(&_onUndoClicked));
}

long CHistory::initChilds()
{
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Each child is looked up by its relative name, and a missing one ends initialisation with
    // that lookup's error.
    if (long err = findObjectChecked(redoButton, CString(".button-redo")))
        return err;
    if (long err = findObjectChecked(selectButton, CString(".button-select")))
        return err;
    if (long err = findObjectChecked(undoButton, CString(".button-undo")))
        return err;
    cptr<CValueList*> list;
    if (long err = findObjectChecked(list, CString(".history-list")))
        return err;
    historyList = list.get();
    // Not required: a missing client is said once here, not at every use.
    interfaceClient.bind(this, CString(), CString(CControlEvents::HistoryChange), this, CString("interface-client"));
    // The client's undo-history change is re-sent as this control's history-change event, so
    // onHistoryChange runs for every new copy.
    interfaceClient.listen(CString(CInterfaceEvents::UndoHistoryChanged), CString(CControlEvents::HistoryChange));
    return 0;
}

CAudioInterfaceClient* CHistory::client()
{
    CAudioInterfaceClient* c = interfaceClient.get();
    // The flag is set on the first miss and never cleared, so at most one line is logged over the
    // control's life.
    if (!c && !isClientMissingLogged) {
        isClientMissingLogged = true;
        CConsole::logLine(getFullName(), "No interface client '%s': the undo history stays empty.",
                          getStringAttribute("interface-client").convertToASCII().c_str());
    }
    return c;
}

int CHistory::position() const
{
    return selectButton.get() ? selectButton->getIntAttribute("selected-item") : 0;
}

long CHistory::onHistoryChange()
{
    if (!historyList || !selectButton.get())
        return 0;
    CAudioInterfaceClient* c = client();
    // Without a client: no entries, no position, both buttons off.
    int const at = c ? c->undoHistoryPosition : -1;
    CStructArray<CString, 32> const empty{};
    if (long err = historyList->setValues(c ? c->undoHistoryNames : empty))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = selectButton->setAttribute(CString("selected-item"), at, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The buttons are derived from the list and the selected item that were just written, so this
    // must come after both writes.
    return updateUndoRedo();
}

long CHistory::updateUndoRedo()
{
    if (!historyList || !undoButton.get() || !redoButton.get())
        return 0;
    int const n = historyList->getValues(true).getItemCount();
    int const s = position();
    // Example: with 4 entries at position 3, redo is disabled and undo enabled; at position 0 undo
    // is disabled; with no entries or position -1 both are disabled.
    bool const none = n == 0 || s == -1;
    if (long err = redoButton->setAttribute(CString("is-disabled"), none || s == n - 1 ? 1 : 0, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = undoButton->setAttribute(CString("is-disabled"), none || s == 0 ? 1 : 0, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CHistory::moveInHistory(int step)
{
    if (CAudioInterfaceClient* c = client())
        c->setUndoHistoryPos(position() + step);
}

long CHistory::onUndoClicked()
{
    moveInHistory(-1);
    return 0;
}

long CHistory::onRedoClicked()
{
    moveInHistory(1);
    return 0;
}

long CHistory::onPopupResult(CAttributeMap& params)
{
    // The entry chosen is the position asked for; the view base's own
    // handling of the result does not apply to this control.
    if (CAudioInterfaceClient* c = client())
        c->setUndoHistoryPos(CAttributeReader::integer(params, CControlEventKeys::Index, 0));
    return 0;
}

long CHistory::_onHistoryChange(CObject* object)
{
    // Errors from the handler are wrapped with this source location rather than passed through
    // unchanged.
    if (long err = static_cast<CHistory*>(object)->onHistoryChange())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CHistory::_onRedoClicked(CObject* object)
{
    if (long err = static_cast<CHistory*>(object)->onRedoClicked())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CHistory::_onUndoClicked(CObject* object)
{
    if (long err = static_cast<CHistory*>(object)->onUndoClicked())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
