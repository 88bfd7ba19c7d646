#pragma once
// "ui:history": the editor's undo and redo buttons and its change log. The
// history lives on the audio side; the interface client keeps a copy of its
// entry names and position, which this control mirrors into its value list
// and the select button's "selected-item". Clicks and a choice from the log
// only ask the audio side for another position: the list and the buttons
// change with the copy that comes back. Without an interface client the
// list stays empty and both buttons disabled, said once in the log.
#include "Core/Containers/cptr.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CView.h"

namespace ziq {

class CHistory : public CView {
public:
    static constexpr char const* Tag = "ui:history";

    cptr<CObject*> undoButton;   // ".button-undo"
    cptr<CObject*> selectButton; // ".button-select": its "selected-item" is the position
    cptr<CObject*> redoButton;   // ".button-redo"
    CValueList* historyList = nullptr;
    CTarget<CAudioInterfaceClient*> interfaceClient;

    CHistory() = default;
    ~CHistory() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Finds the buttons and the list, then binds the client, which shows
    // its copy of the history at once.
    long initChilds() override;
    // "popup-result" {"index"}: asks for that position (0 without one).
    long onPopupResult(CAttributeMap& params) override;

    // The list, the position and the buttons from the client's copy.
    virtual long onHistoryChange();
    virtual long onRedoClicked();
    virtual long onUndoClicked();

    // Disables undo at the start entry, redo at the last one, both while the
    // list is empty or the position is -1.
    long updateUndoRedo();
    // Asks for the current position plus `step`; the audio side ignores a
    // position it does not have.
    void moveInHistory(int step);

    static long _onHistoryChange(CObject* object);
    static long _onRedoClicked(CObject* object);
    static long _onUndoClicked(CObject* object);

private:
    // The client, or null after a log line the first time it is missing.
    CAudioInterfaceClient* client();
    // The select button's "selected-item"; 0 when absent or not a number.
    int position() const;

    bool isClientMissingLogged = false;
};

} // namespace ziq
