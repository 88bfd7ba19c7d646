#pragma once
// The file-dialog service of the editors, one per module (FileDialog). A
// view asks for a file to open or a name to save under and returns at once;
// the chooser is shown on a later pass of the main loop, and the answer
// comes as the request's result event in the view's name, through the
// view's notify server, with the chosen file's name, extension and folder.
// The folder is remembered in the local application data, and the request
// is removed on a further pass.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CObject;

class CFileDialog {
public:
    enum Mode : int32_t { ModeOpen = 0, ModeSave = 1, ModeChoose = 2 };

    // What a view asks for; filled by the caller and passed by value.
    struct CCreateDialogParams {
        int32_t mode = ModeOpen;
        // Replaced by the remembered folder, when there is one; the chooser
        // is not given it.
        CString folder = ".";
        // Suggested name; for a save, the characters | \ / * " > < ? each
        // become one blank, and a name without one of the allowed extensions
        // is offered with the default one.
        CString fileName;
        // What the chooser's title says is loaded or saved ("Load bank").
        CString title;
        // Without the dot; added to a chosen name that has no extension. The
        // smallest key of fileTypes when empty.
        CString defaultExtension;
        // Allowed extensions (without the dot) to their descriptions.
        CMap<CString, CString> fileTypes;
        // The result numbers its names ("filecount", "filename1", ...).
        bool isMultiFile = false;
        CString resultEvent;
        // Copied into the result before the service writes its own entries.
        CAttributeMap resultParams;
        // Item of the local application data holding the last folder; empty:
        // no folder is read or written.
        CString folderItemName;
    };

    // One stored request.
    struct CFileDialogParams {
        bool isStored = false; // false in the record handed out for no request
        CCreateDialogParams createParams;
        CString viewName;
        int32_t notifyServerId = 0;
        // The top-level window of the view that asked (0: none, or the
        // host's): off the screen while its chooser runs, so that it never
        // covers the chooser.
        uint64_t windowHandle = 0;
    };

    CFileDialog() = default;
    CFileDialog(CFileDialog const&) = delete;
    CFileDialog& operator=(CFileDialog const&) = delete;

    // Start-up, before any request. The title prefix is neither kept nor
    // shown. Cannot fail.
    long init(CString const& titlePrefix);

    // Stores the request under a new id (into `dialogId` when given) and
    // schedules its chooser; returns before the chooser shows. A damaged
    // remembered folder is logged and passed over. Fails only without a
    // requesting object.
    static long createDialog(CObject* view, CCreateDialogParams params, int* dialogId = nullptr);

    // Shows the chooser of the stored request; its answer goes to
    // handleResult on a later pass. Modes other than open and save fail (the
    // request stays). 0 for an id without a request.
    long handleEvent(int dialogId);
    // Sends the result for `paths` (empty: cancelled; one full path; or a
    // folder followed by names in it) and schedules the removal.
    void handleResult(int dialogId, CStructArray<CString, 32> const& paths);
    // Removes the request.
    void handleClose(int dialogId);

    // A copy of the stored request, or a record with isStored false.
    CFileDialogParams getParams(int dialogId);
    int getDialogCount();
    // Choosers shown and not answered yet: while there is one the editor is
    // modal.
    int getOpenChooserCount();

private:
    void postOpen(int dialogId);
    void postClose(int dialogId);

    CFileDialogParams emptyParams;
    CMap<int, CFileDialogParams> dialogs;
    int32_t nextDialogId = 1;
    int32_t openChoosers = 0;
    CSyncObject dialogsSync; // recursive, over dialogs, the id and the count
};

// The process-wide service.
extern CFileDialog FileDialog;

} // namespace ziq
