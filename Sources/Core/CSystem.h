#pragma once
// Static operating-system services, the module's identity and the reports of
// error codes.
#include "Core/CBuffer.h"
#include "Core/CString.h"

namespace ziq {

class CSystem {
public:
    // Identity of the module, set when it is loaded.
    static CString AppVendor;
    static CString AppGroup;
    static CString AppName;
    static CString AppFormat;
    // Path of the module's bundle (or of the module file outside a bundle).
    static CString AppModuleName;
    // The folder holding AppModuleName, ending with "/".
    static CString AppModulePath;

    static bool IsErrorWindowEnabled;

    // Ratio that turns ticks of the monotonic clock into nanoseconds:
    // numerator, then denominator.
    static double PerfCounter[2];

    static int getProcessorCount();

    // No dialogs here: both boxes write their texts to the log, and the
    // confirmation answers with the second button.
    static void showMessage(CString const& title, CString const& text, bool warning);
    static bool showConfirmation(CString const& title, CString const& text, CString const& firstButton,
                                 CString const& secondButton);

    // 8-4-4-4-12 hexadecimal text to 16 bytes in text order.
    static bool convertStringToUUID(CString const& text, void* uuid);

    // Text handed to and received from the system is UTF-8.
    static CString convertPlatformString(char const* utf8);
    static CBuffer<unsigned char, 48, CZiqMemAllocator> convertToPlatformString(CString const& text);

    // Path of the loaded module that holds `address`; empty when unknown.
    static CString getModulePath(void const* address);
    // The bundle folder of a module file at "<bundle>/Contents/<arch>/<file>";
    // a module outside a bundle stands for itself.
    static CString getBundlePath(CString const& modulePath);
    // Sets AppModuleName from the module holding this code, then AppModulePath.
    static void locateModule();
    // Derives AppModulePath from AppModuleName, once.
    static void initModuleName();

    // Reports of error codes; each releases the record and sets `code` to 0.
    static CString getErrorCodeInfo(long& code);
    static void printErrorCodeInfo(long& code);
    static void echoErrorCodeInfo(long& code);
    static void showErrorMessage(CString const& title, CString const& message, CString const& details);
};

} // namespace ziq
