/*
 * Opens the address in the "url" attribute through the platform launcher when "open-url" arrives,
 * after encodeAddress turns it into a percent-encoded UTF-8 string. A failure comes back either at
 * once, as a false return with an error text, or later through a callback posted onto the main
 * loop. Both paths end in reportFailure. A shared cell holding this object's pointer lets late
 * callbacks see that the opener is gone.
 */
#include "UI/Windows/CURLOpener.h"

#include <memory>
#include <string>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Platform/CPlatMainLoop.h"
#include "Platform/CPlatProcess.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

// Nulls the shared cell, so failure tasks already posted to the main loop find no opener and
// report nothing.
CURLOpener::~CURLOpener()
{
    *self = nullptr;
}

void CURLOpener::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CWindowEvents::OpenURL, &_onOpenURL);
}

long CURLOpener::_onOpenURL(CObject* object)
{
    if (long err = static_cast<CURLOpener*>(object)->onOpenURL())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

std::string CURLOpener::encodeAddress(CString const& url)
{
    static char const hex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < url.getLength(); ++i) {
        uint32_t const code = url[i];
        if (code == ' ') {
            out += "%20";
        } else if (code == 0) {
            out += "%00";
        } else if (code < 0x80) {
            // Other ASCII, '%' and '?' included, is copied unchanged, so escapes already in the
            // address survive as they are.
            out += char(code);
        } else if (code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            unsigned char bytes[4];
            int count;
            // Lead byte by range, e.g. U+00E9: 0xE9 < 0x800, so bytes[0] = 0xC0 | (0xE9 >> 6) =
            // 0xC3 and two bytes in all.
            if (code < 0x800) {
                bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
                count = 2;
            } else if (code < 0x10000) {
                bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
                count = 3;
            } else {
                bytes[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
                count = 4;
            }
            // Continuation bytes take six bits each, highest first; for U+00E9, k = 1 shifts by 0
            // and gives 0x80 | 0x29 = 0xA9, so the output is "%C3%A9".
            for (int k = 1; k < count; ++k)
                bytes[k] = static_cast<unsigned char>(0x80 | ((code >> (6 * (count - 1 - k))) & 0x3F));
            for (int k = 0; k < count; ++k) {
                out += '%';
                out += hex[bytes[k] >> 4];
                out += hex[bytes[k] & 15];
            }
        }
        // Codes that are no character (surrogates, above 0x10FFFF) are left out.
    }
    return out;
}

long CURLOpener::onOpenURL()
{
    std::string const address = encodeAddress(getStringAttribute("url"));
    // An empty attribute, or one holding only left-out codes, launches nothing and counts as
    // success.
    if (address.empty())
        return 0;
    std::string error;
    // This copy is captured by the callback and can outlive the opener; the destructor's null is
    // how a late task learns it is gone.
    std::shared_ptr<CURLOpener*> const cell = self;
    auto const onFailed = [cell](std::string const& message) {
        // The failure may arrive after this call has returned; posting moves the cell read and the
        // report onto the main thread, where the destructor clears the cell.
        CPlatMainLoop::instance().post([cell, message] {
            if (CURLOpener* opener = *cell)
                opener->reportFailure(message);
        });
    };
    // A launcher that cannot start fills error synchronously and is reported here directly,
    // without the main loop.
    if (!CPlatURLLauncher::open(address, error, onFailed))
        reportFailure(error);
    return 0;
}

void CURLOpener::reportFailure(std::string const& message)
{
    CConsole::logLine(getFullName(), "Web page not opened: %s", message.c_str());
    // Whoever shows the link can say so.
    if (long err = sendEvent(CWindowEvents::OpenFailed, false))
        CSystem::echoErrorCodeInfo(err);
}

} // namespace ziq
