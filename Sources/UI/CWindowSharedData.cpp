/*
 * Window services shared by a window's views: opening a window later only writes a log line, and a
 * list of registered window names keeps each full name at most once.
 */
#include "UI/CWindowSharedData.h"

#include "Core/CConsole.h"

namespace ziq {

long CWindowSharedData::openWindowDelayed(CString const& openerName, CString const& windowTag, CString const&,
                                          CAttributeMap const&, CString const&, bool)
{
    CConsole::logLine(getFullName(), "No window opener: %s not opened for %s", windowTag.convertToASCII().c_str(),
                      openerName.convertToASCII().c_str());
    return 0;
}

void CWindowSharedData::registerWindow(CString const& fullName)
{
    // A name already listed is not added again, so one unregister removes it.
    for (int i = 0; i < registeredWindows.getItemCount(); ++i)
        if (registeredWindows[i] == fullName)
            return;
    registeredWindows.add(fullName);
}

void CWindowSharedData::unregisterWindow(CString const& fullName)
{
    // An unlisted name changes nothing.
    for (int i = 0; i < registeredWindows.getItemCount(); ++i)
        if (registeredWindows[i] == fullName) {
            registeredWindows.erase(i);
            return;
        }
}

} // namespace ziq
