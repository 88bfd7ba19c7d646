#pragma once
// The update-check link ("ui:last-check-date"): a text view that, on
// "check", has its child ".url-opener" open the vendor's version page,
// records the day in the local application data and shows it through its
// title template, where "%date%" stands for the date ("Jun 3, 1993"). When
// the page could not be opened (no browser launcher), the text says so.
#include <ctime>

#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "UI/Text/CTextView.h"
#include "UI/Windows/CURLOpener.h"

namespace ziq {

class CLastCheckDate : public CTextView {
public:
    static constexpr char const* Tag = "ui:last-check-date";
    // The string item of the local application data that keeps the date.
    static constexpr char const* DateItem = "last-check-date";

    using CClock = std::time_t (*)();
    // The calendar time of a check; tests put a fixed one in.
    static inline CClock clock = nullptr;

    // What follows the date when the last check found no web browser.
    static constexpr char const* NoBrowserText = " No web browser could be opened.";

    CString lastCheckDate;
    CString titleTemplate;
    bool isOpenFailed = false;
    CTarget<CURLOpener*> urlOpener;

    ~CLastCheckDate() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    virtual long onCheck();
    static long _onCheck(CObject* object);
    virtual long onOpenFailed();
    static long _onOpenFailed(CObject* object);
    // "title" from the template and the date; empty while no date is known.
    long updateTitle();

    // The local date of `when` as month, day and year ("Jun 3, 1993") with
    // month names of our own, whatever the locale; false when the time has
    // no local date.
    static bool formatDate(std::time_t when, CString& out);
};

} // namespace ziq
