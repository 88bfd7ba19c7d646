/*
 * Shows the date of the last update check through the title template and keeps that date in the
 * local application data between runs. initChilds reads the template and the stored date once and
 * writes the title. A "check" event asks the bound URL opener to open its page, stamps the current
 * date and rewrites the title. An "open failed" event that comes back through the opener's listen
 * binding appends the no-browser text. updateTitle is the only writer of "title", and it relies on
 * titleTemplate having been read before its first call.
 */
#include "UI/Controls/Info/CLastCheckDate.h"

#include <cstdio>

#include "Core/App/CAppData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

CLastCheckDate::~CLastCheckDate() = default;

CObject* CLastCheckDate::create()
{
    return new CLastCheckDate;
}

void CLastCheckDate::registerHandlers(CObjectHandlers& handlers)
{
    CTextView::registerHandlers(handlers);
    handlers.regEvent(CControlEvents::Check, &_onCheck);
    handlers.regEvent(CControlEvents::UrlOpenFailed, &_onOpenFailed);
}

long CLastCheckDate::initChilds()
{
    if (long err = CTextView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The opener is bound before listen so that its OpenFailed window event reaches this view as
    // UrlOpenFailed, which registerHandlers routes to _onOpenFailed.
    urlOpener.bindRequired(this, CString(".url-opener"), CString(), nullptr, CString());
    urlOpener.listen(CWindowEvents::OpenFailed, CControlEvents::UrlOpenFailed);
    // The date is read from the user's folder: what it holds is shown as
    // text, never laid out as markup.
    if (CTextEditor* e = editor.get())
        e->setIsMarkup(false);
    // The template must be read before updateTitle runs, because updateTitle overwrites the same
    // "title" attribute with the substituted text.
    titleTemplate = getStringAttribute("title");
    lastCheckDate = AppDataLocal.getString(CString(DateItem), CString());
    if (long err = updateTitle())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CLastCheckDate::updateTitle()
{
    CString text;
    // With no stored date the template is dropped entirely, so after a failed open the title holds
    // only the no-browser text.
    if (!lastCheckDate.isEmpty()) {
        text = titleTemplate;
        text.replace(CString("%date%"), lastCheckDate);
    }
    if (isOpenFailed)
        text += CString(NoBrowserText);
    // The date comes from a file: shown as it stands, never substituted.
    if (long err = setAttributeLiteral("title", text, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

bool CLastCheckDate::formatDate(std::time_t when, CString& out)
{
    static char const* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    // The month check keeps the index within the twelve entries of months. Example: 3 June 1993
    // gives tm_mon 5, tm_mday 3 and tm_year 93, printed as "Jun 3, 1993".
    if (!localtime_r(&when, &local) || local.tm_mon < 0 || local.tm_mon > 11)
        return false;
    char text[48];
    std::snprintf(text, sizeof text, "%s %d, %lld", months[local.tm_mon], local.tm_mday,
                  static_cast<long long>(local.tm_year) + 1900);
    out = CString(text);
    return true;
}

long CLastCheckDate::onCheck()
{
    // The page opens later, through the event bridge; the date is recorded
    // whether or not there is an opener. A failure comes back as an event.
    isOpenFailed = false;
    if (CURLOpener* opener = urlOpener.get()) {
        CAttributeMap params;
        opener->runEventBridged(getFullName(), CString(CWindowEvents::OpenURL), params);
    }
    std::time_t const now = clock ? clock() : std::time(nullptr);
    CString date;
    // std::time returns -1 when the time is unavailable; the previous date and its stored value
    // are then kept, and only the title is refreshed.
    if (now != static_cast<std::time_t>(-1) && formatDate(now, date)) {
        lastCheckDate = date;
        AppDataLocal.setString(CString(DateItem), lastCheckDate, this);
    }
    if (long err = updateTitle())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CLastCheckDate::onOpenFailed()
{
    isOpenFailed = true;
    if (long err = updateTitle())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CLastCheckDate::_onOpenFailed(CObject* object)
{
    if (long err = static_cast<CLastCheckDate*>(object)->onOpenFailed())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CLastCheckDate::_onCheck(CObject* object)
{
    if (long err = static_cast<CLastCheckDate*>(object)->onCheck())
        return createErrorCode(err, "Sources/UI/Controls/Info/CLastCheckDate", 28, CString());
    return 0;
}

} // namespace ziq
