#include "Core/App/CClipboard.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/App/CConsole.h"
#include "Platform/CPlatClipboard.h"

namespace ziq {

CPlatClipboard* CClipboard::theClipboard = nullptr;

namespace {

char const UTF8FlavorType[] = "text/plain;charset=utf-8";

// One character per unit, written in place: appending one by one would copy
// the text over and over.
void decodeUTF16(std::vector<unsigned char> const& data, CString& text)
{
    int const units = static_cast<int>(data.size() / 2);
    text = CString::EmptyString;
    text.setLength(units, false);
    for (int i = 0; i < units; ++i) {
        uint16_t unit;
        std::memcpy(&unit, data.data() + 2 * static_cast<size_t>(i), sizeof unit); // machine byte order
        if (unit > 255 && !text.isWide()) {
            text.setLength(i, true);
            text.forceWideCharNoCheck();
            text.setLength(units, true);
        }
        if (text.isWide())
            text.getData32()[i] = unit;
        else
            text.getData8()[i] = static_cast<unsigned char>(unit);
    }
}

// The data of the first flavour, in the order the item offers them, that is
// text of a known kind and whose bytes arrive.
bool readItem(CPlatClipboard* clip, int item, CString& text)
{
    std::vector<CPlatClipboard::Flavor> flavors;
    if (!clip->getFlavors(item, flavors))
        return false;
    std::vector<unsigned char> data;
    for (CPlatClipboard::Flavor const& flavor : flavors) {
        if (flavor.kind == CPlatClipboard::KindOther)
            continue;
        if (!clip->copyFlavorData(item, flavor.type, data) || data.size() > CClipboard::MaxTextBytes)
            continue;
        int const n = static_cast<int>(data.size());
        switch (flavor.kind) {
        case CPlatClipboard::KindUTF16Text:
            decodeUTF16(data, text);
            break;
        case CPlatClipboard::KindUTF8Text:
            if (n > 0)
                text.assignUTF8(data.data(), n);
            break;
        case CPlatClipboard::Kind8BitText:
            if (n > 0)
                text.assign(reinterpret_cast<char const*>(data.data()), n);
            break;
        case CPlatClipboard::KindOther:
            break;
        }
        return true;
    }
    return false;
}

} // namespace

void CClipboard::init()
{
    if (theClipboard == nullptr)
        theClipboard = CPlatClipboard::open();
}

void CClipboard::getText(CString& text)
{
    text = CString::EmptyString;
    init();
    CPlatClipboard* clip = theClipboard;
    if (clip == nullptr)
        return;
    clip->takeReadTimedOut(); // what an earlier call left
    clip->synchronize();
    int count = clip->getItemCount();
    for (int item = 0; item < count; ++item) {
        if (readItem(clip, item, text))
            break;
    }
    // An owner that does not hand its text over in time gets nothing pasted,
    // not a part of it.
    if (clip->takeReadTimedOut()) {
        text = CString::EmptyString;
        CConsole::logLine(CString::EmptyString,
                          "Clipboard: the program that owns it did not hand over its text in time; nothing pasted.");
    }
}

void CClipboard::setText(CString const& text)
{
    init();
    CPlatClipboard* clip = theClipboard;
    if (clip == nullptr || !clip->clear())
        return;
    clip->synchronize();
    auto utf8 = text.convertToUTF8();
    size_t n = utf8.size > 0 ? static_cast<size_t>(utf8.size - 1) : 0; // without the terminator
    clip->putFlavor(0, CPlatClipboard::Flavor{UTF8FlavorType, CPlatClipboard::KindUTF8Text}, utf8.data, n);
}

} // namespace ziq
