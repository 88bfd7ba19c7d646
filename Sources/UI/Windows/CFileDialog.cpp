#include "UI/Windows/CFileDialog.h"

#include "Core/CStaticInit.h"

namespace ziq {

ZIQ_STATIC_ROW(36) CFileDialog FileDialog;

long CFileDialog::init(CString const&)
{
    CSyncKeeper keeper(requestSync);
    requestOpen = false;
    return 0;
}

} // namespace ziq
