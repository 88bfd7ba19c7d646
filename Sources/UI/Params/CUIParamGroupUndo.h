#pragma once
// One undo step, with a readable name, for a gesture that changes several
// parameters (a command over a control array, drawing points, a wheel
// turn). A plain member of the control that owns the gesture.
//
// One record of the interface client is kept open at all times. Each UI
// parameter that joins the gesture has its bridge send its changes under
// that record; at the end the record is submitted under a name made of the
// changed parameters' visual names (and channel-group names when a
// parameter of several groups took part), or removed when nothing changed,
// and the next record is opened at once. The pending record is removed when
// the owner goes.
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CAudioInterfaceClient.h"

namespace ziq {

class CUIParam;

class CUIParamGroupUndo {
public:
    CUIParamGroupUndo() = default;
    CUIParamGroupUndo(CUIParamGroupUndo const&) = delete;
    CUIParamGroupUndo& operator=(CUIParamGroupUndo const&) = delete;
    // Removes the pending record while the client is there.
    ~CUIParamGroupUndo();

    // Stores the client and opens the first record.
    void setInterfaceClient(CAudioInterfaceClient* client);
    // Makes the UI parameter part of the current gesture (before its first
    // change); one without a bridge is ignored, a second call is a no-op.
    void registerParamChange(CUIParam* param);
    // Submits what is pending, then opens a combinable record.
    void startCombining();
    // Ends the gesture: submits (or removes) the record, detaches the
    // bridges, opens the next record.
    void submit(CString const& name);
    // Ends the gesture without an undo step.
    void submitCancelled();

    // The undo name for the changes gathered in groupParamNames.
    CString getRealUndoName(CString const& name) const;
    // Submits the pending record under getRealUndoName, or removes it when
    // nothing changed.
    void submitUndoData(CString const& name);
    // Gathers the visual name of params[index] when its bridge sent a change.
    void processParam(int index);
    // Detaches every bridge and forgets the gesture's parameters.
    void clearParams();
    // Opens a new record without submitting anything.
    void restart(bool combinable);
    CString const& getVisualName(int index) const;

    CAudioInterfaceClient* getInterfaceClient() const { return interfaceClient; }
    int getUndoDataId() const { return undoDataId; }
    int getParamCount() const { return params.getItemCount(); }
    bool getIsSingleGroupOnly() const { return isSingleGroupOnly; }

private:
    // Steps of submit before the next record is opened.
    void endGesture(CString const& name, bool cancelled);
    // The client while it is still in its tree, else null.
    CAudioInterfaceClient* liveClient() const;

    CArray<CUIParam*, 32> params;                     // not owned, each once, in joining order
    CAudioInterfaceClient* interfaceClient = nullptr; // not owned
    // Channel-group name to the visual names changed in it.
    CMap<CString, CStructArray<CString, 32>> groupParamNames;
    bool isSingleGroupOnly = true;
    int undoDataId = -1;
    // How the destructor finds out whether the client is still there.
    int clientServerId = -1;
    CObject* clientRoot = nullptr; // not owned
    CString clientName;
};

} // namespace ziq
