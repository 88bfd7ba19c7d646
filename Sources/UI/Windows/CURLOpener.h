#pragma once
// "ui:url-opener": opens the address in its "url" attribute in the desktop's
// web browser on each "open-url". The address goes to the browser launcher
// as one argument, never through a shell.
#include <memory>
#include <string>

#include "Core/Objects/CObject.h"

namespace ziq {

class CURLOpener : public CObject {
public:
    static constexpr char const* Tag = "ui:url-opener";

    ~CURLOpener() override;
    static CObject* create() { return new CURLOpener; }
    static void registerHandlers(CObjectHandlers& handlers);

    // Opens the address; an empty one opens nothing. A launcher that cannot
    // start, or that ends with a failure later (reported through the main
    // loop, never waited for), is logged and announced to listeners as
    // "open-failed". Never fails.
    virtual long onOpenURL();
    static long _onOpenURL(CObject* object);

    // The address as the launcher gets it, UTF-8: blanks become "%20" and
    // every character above 127 its UTF-8 bytes, percent-encoded; a NUL
    // character becomes "%00" (it would end the argument); codes that are no
    // character are left out; the rest stays.
    static std::string encodeAddress(CString const& url);

private:
    void reportFailure(std::string const& message);

    // This opener while it lives, for failures that arrive after the open:
    // read and cleared on the main thread only.
    std::shared_ptr<CURLOpener*> self = std::make_shared<CURLOpener*>(this);
};

} // namespace ziq
