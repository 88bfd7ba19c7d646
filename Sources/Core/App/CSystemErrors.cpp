/*
 * Turns error codes into text for the caller, the console or an error window. Each report reads
 * the record first, then releases it and sets the caller's code to 0, so the same code cannot be
 * reported twice. showErrorMessage does nothing, so echoErrorCodeInfo's composed message goes
 * nowhere and only echoLines leaves a trace.
 */
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"

namespace ziq {

namespace {
char const SupportAddress[] = "support@quarmel.com";
}

CString CSystem::getErrorCodeInfo(long& code)
{
    if (code == 0)
        return CString::EmptyString;
    CString text = CErrorCodeInfo::fromCode(code)->getLines();
    CErrorCodeInfo::release(code);
    code = 0;
    return text;
}

void CSystem::printErrorCodeInfo(long& code)
{
    if (code == 0)
        return;
    CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
    // A record whose first line is empty is released without printing.
    if (info->lines.getItemCount() > 0 && !info->lines[0].isEmpty())
        info->printLines();
    CErrorCodeInfo::release(code);
    code = 0;
}

void CSystem::echoErrorCodeInfo(long& code)
{
    CString details;
    if (code != 0) {
        CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
        info->echoLines();
        // The details text is built only while the window is enabled; a zero code still gets a
        // placeholder for it.
        if (IsErrorWindowEnabled)
            details = info->getLines();
        CErrorCodeInfo::release(code);
        code = 0;
    } else if (IsErrorWindowEnabled) {
        details = "<no details>";
    }
    // This return comes after the release, so a disabled window never keeps a record alive.
    if (!IsErrorWindowEnabled)
        return;

    CString title("Quarmel Application Message");
    CString message("An issue has happened when executing Quarmel application.\n\n"
                    "If this issue persists please contact Quarmel support staff as soon as possible. "
                    "Please copy the following information to the clipboard by selecting its text and "
                    "pressing Ctrl+Insert, and send it via e-mail to ");
    message.append(SupportAddress);
    message.append(". Use Shift+Insert to insert information from the clipboard into your e-mail message.");
    showErrorMessage(title, message, details);
}

void CSystem::showErrorMessage(CString const&, CString const&, CString const&)
{
    // No error window: the record has already gone to the log.
}

} // namespace ziq
