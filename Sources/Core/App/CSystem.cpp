/*
 * Defines the module identity strings, built at rows 8 to 13 of the static order, and CSystem's
 * services that do not touch the file system: processor count, message and confirmation boxes that
 * only write to the log, UUID text parsing, UTF-8 conversion and module location. locateModule
 * finds the file of the module holding this code, turns it into its bundle folder with
 * getBundlePath, and initModuleName then derives AppModulePath from that name.
 */
#include "Core/App/CSystem.h"

#include <string>

#include "Core/App/CConsole.h"
#include "Core/App/CStaticInit.h"
#include "Platform/CPlatSystem.h"

namespace ziq {

ZIQ_STATIC_ROW(8) CString CSystem::AppModuleName;
ZIQ_STATIC_ROW(9) CString CSystem::AppModulePath;
ZIQ_STATIC_ROW(10) CString CSystem::AppVendor("Quarmel");
ZIQ_STATIC_ROW(11) CString CSystem::AppGroup("Audio Plug-Ins");
ZIQ_STATIC_ROW(12) CString CSystem::AppFormat("VST3");
ZIQ_STATIC_ROW(13) CString CSystem::AppName("Quendralux");
bool CSystem::IsErrorWindowEnabled = true;
// The platform clock counts nanoseconds.
double CSystem::PerfCounter[2] = {1.0, 1.0};

int CSystem::getProcessorCount()
{
    return CPlatSystem::processorCount();
}

void CSystem::showMessage(CString const& title, CString const& text, bool warning)
{
    CConsole::logLine(CString::EmptyString, "%s: %s: %s", warning ? "Warning" : "Message",
                      title.convertToASCII().c_str(), text.convertToASCII().c_str());
}

bool CSystem::showConfirmation(CString const& title, CString const& text, CString const& firstButton,
                               CString const& secondButton)
{
    // Nobody can answer: the safe choice is the second button.
    CConsole::logLine(CString::EmptyString, "Confirmation: %s: %s [%s / %s] answered: %s",
                      title.convertToASCII().c_str(), text.convertToASCII().c_str(),
                      firstButton.convertToASCII().c_str(), secondButton.convertToASCII().c_str(),
                      secondButton.convertToASCII().c_str());
    // False stands for the second button, the same answer the log line above reports.
    return false;
}

bool CSystem::convertStringToUUID(CString const& text, void* uuid)
{
    static constexpr int _HexOffsets[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                            19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
    static constexpr int _ByteOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    static constexpr int _BitShift[2] = {4, 0};

    auto* bytes = static_cast<unsigned char*>(uuid);
    // Zeroed first so that a failing text leaves all 16 bytes zero, and so that each byte can be
    // built by OR-ing in its two digits.
    for (int i = 0; i < 16; ++i)
        bytes[i] = 0;
    // Only the first 36 characters are read: longer text passes, and the four positions the offset
    // table skips are never checked.
    if (text.getLength() < 36)
        return false;
    for (int k = 0; k < 32; ++k) {
        unsigned int c = static_cast<unsigned int>(text[_HexOffsets[k]]);
        unsigned int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else
            return false;
        // Digit k fills byte k/2, with even k in the high half: for k = 5, text[5] goes to the low
        // four bits of byte 2.
        bytes[_ByteOrder[k / 2]] |= static_cast<unsigned char>(value << _BitShift[k % 2]);
    }
    return true;
}

CString CSystem::convertPlatformString(char const* utf8)
{
    CString text;
    if (utf8)
        text.assignUTF8(reinterpret_cast<unsigned char const*>(utf8));
    return text;
}

CBuffer<unsigned char, 48, CZiqMemAllocator> CSystem::convertToPlatformString(CString const& text)
{
    return text.convertToUTF8();
}

CString CSystem::getModulePath(void const* address)
{
    std::string path;
    if (!CPlatSystem::modulePath(address, path))
        return CString::EmptyString;
    return convertPlatformString(path.c_str());
}

CString CSystem::getBundlePath(CString const& modulePath)
{
    // Cut the last three components: the file, the architecture folder and
    // "Contents"; what remains must be a ".vst3" folder.
    int end = modulePath.getLength();
    int cuts[3];
    for (int i = 0; i < 3; ++i) {
        // Each pass searches left of the previous slash, and a slash at index 0 also fails.
        // Example: "/p/B.vst3/Contents/arch/B.so" gives cuts before "B.so", "arch" and "Contents".
        int slash = end > 0 ? modulePath.rfindChar('/', end - 1) : -1;
        if (slash <= 0)
            return modulePath;
        cuts[i] = slash;
        end = slash;
    }
    CString contents = modulePath.substr(cuts[2] + 1, cuts[1] - cuts[2] - 1);
    CString bundle = modulePath.substr(0, cuts[2]);
    static char const suffix[] = ".vst3";
    int suffixLength = static_cast<int>(sizeof suffix) - 1;
    int nameStart = bundle.rfindChar('/', -1) + 1;
    // The bundle's last name must be longer than ".vst3" and end with it, so a folder named just
    // ".vst3" is refused.
    if (contents != "Contents" || bundle.getLength() - nameStart <= suffixLength ||
        bundle.substr(bundle.getLength() - suffixLength, -1) != suffix)
        return modulePath;
    return bundle;
}

void CSystem::locateModule()
{
    // Its address lies inside this module, so the lookup finds the file of the module holding this
    // code rather than the host's.
    static char const ownSymbol = 0;
    AppModuleName = getBundlePath(getModulePath(&ownSymbol));
    initModuleName();
}

void CSystem::initModuleName()
{
    // Returns when AppModulePath is already set, so the path is derived only once; a name without
    // a slash leaves it empty.
    if (!AppModulePath.isEmpty() || AppModuleName.isEmpty())
        return;
    int slash = AppModuleName.rfindChar('/', -1);
    if (slash < 0)
        return;
    AppModulePath = AppModuleName.substr(0, slash + 1);
}

} // namespace ziq
