#pragma once
// The file-dialog service of the editors. Start-up hands it the prefix of
// its window titles; the dialogs themselves come with the editor windows.
#include "Core/CString.h"
#include "Core/CSyncObject.h"

namespace ziq {

class CFileDialog {
public:
    CFileDialog() = default;
    CFileDialog(CFileDialog const&) = delete;
    CFileDialog& operator=(CFileDialog const&) = delete;

    // Takes the title prefix (vendor, product and format names, each
    // followed by one blank). Nothing of it is kept yet; no request is open
    // afterwards. Cannot fail.
    long init(CString const& titlePrefix);

    bool isRequestOpen() const { return requestOpen; }

private:
    CSyncObject requestSync;  // recursive, over the request state
    bool requestOpen = false;
};

// The process-wide service.
extern CFileDialog FileDialog;

} // namespace ziq
