#pragma once
// The editor's conversions of values into texts for display: ruler titles
// and the note names of frequencies. Static operations only; nothing is kept
// between calls.
#include "Core/Text/CString.h"

namespace ziq {

class CValueList;

class CValueConverter {
public:
    // Titles never get longer than this buffer holds, terminator included.
    static constexpr int TitleBufferSize = 64;
    // Width and precision of a title format have at most this many digits.
    static constexpr int MaxFormatFieldDigits = 2;
    // What a title format that does not print one number safely becomes.
    static constexpr char const* FallbackTitleFormat = "%g";

    // With a list, the list's entry nearest to where value lies between
    // minValue and maxValue (empty when the list has none); otherwise value
    // printed through format in the "C" numeric locale, thousands as "k"
    // when thousandsFlag is not 0, "-0" as "0". A format that
    // isTitleFormat refuses prints as FallbackTitleFormat.
    static CString convertValueToTitle(double value, double thousandsFlag, CString const& format, CValueList* list,
                                       double minValue, double maxValue);

    // Whether format is literal text ("%%" included) around at most one
    // floating conversion: flags "-+ #0", width and precision of digits
    // only, an optional "l", then f, F, e, E, g or G. Text without a
    // conversion prints as it stands. Anything else could read arguments
    // that are not there or write through them.
    static bool isTitleFormat(CString const& format);

    // By the semitone above A: the letter, and '#' where it is sharp.
    static constexpr char const* NoteChars = "AABCCDDEFFGG";
    static constexpr char const* NoteSharps = " #  # #  # #";

    // The equal-tempered note nearest to a frequency in Hz (A4 = 440 Hz,
    // octaves from C, such as "C#5" or "C-4") and the deviation from it in
    // cents (-50 to 50). No note exists at 0 Hz and below, nor for a value
    // that is not finite: the note is empty and the detune 0.
    static void convertFreqToNote(double frequency, CString& note, int& detune);
};

} // namespace ziq
