/*
 * Turns parameter values into display text. isTitleFormat vets a printf format so that
 * convertValueToTitle can safely feed it one double. convertValueToTitle either picks a value-list
 * entry or prints the value under the C numeric locale. convertFreqToNote names the equal-tempered
 * note nearest a frequency, with A4 at 440 Hz, and its offset in cents.
 */
#include "UI/Params/CValueConverter.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "UI/Params/CValueList.h"

namespace ziq {

namespace {

// The "C" numeric locale, whatever the host has set; null only if the
// system cannot make it.
locale_t valueConverterCLocale()
{
    // The locale is made once, on the first call, and kept for the rest of the process; uselocale
    // on it switches only the calling thread.
    static locale_t const cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return cLocale;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips up to MaxFormatFieldDigits digits at i; false when more follow.
bool skipField(char const* text, int& i)
{
    int n = 0;
    while (isDigit(text[i])) {
        if (++n > CValueConverter::MaxFormatFieldDigits)
            return false;
        ++i;
    }
    return true;
}

} // namespace

bool CValueConverter::isTitleFormat(CString const& format)
{
    CString const ascii = format.convertToASCII();
    char const* text = ascii.c_str();
    int const length = ascii.getLength();
    int conversions = 0;
    // Accepts at most one floating conversion, with flags, width, precision and an optional l;
    // "%%" counts as literal text. For example, "%.2f Hz" passes, while "%d" or "%f %f" fails.
    for (int i = 0; i < length; ++i) {
        if (text[i] == 0)
            return false; // printf would stop there; keep what it sees and what is stored the same
        if (text[i] != '%')
            continue;
        ++i;
        if (text[i] == '%')
            continue;
        while (text[i] && std::strchr("-+ #0", text[i]))
            ++i;
        if (!skipField(text, i))
            return false;
        if (text[i] == '.') {
            ++i;
            if (!skipField(text, i))
                return false;
        }
        // "l" means nothing to a floating conversion.
        if (text[i] == 'l')
            ++i;
        // A '%' at the very end leaves text[i] at the terminator, which rejects the format.
        if (!text[i] || !std::strchr("fFeEgG", text[i]))
            return false;
        ++conversions;
    }
    return conversions <= 1;
}

CString CValueConverter::convertValueToTitle(double value, double thousandsFlag, CString const& format,
                                             CValueList* list, double minValue, double maxValue)
{
    if (list) {
        CStructArray<CString, 32> const& values = list->getValues(false);
        int const n = values.getItemCount();
        // The value is mapped onto 0..1 across the range; a zero-width range gives 0.
        double t = std::fabs(maxValue - minValue) <= DBL_EPSILON ? 0.0 : (value - minValue) / (maxValue - minValue);
        if (std::isnan(t))
            t = 0.0;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        double const x = (n - 1) * t;
        // The index is rounded to the nearest entry: with five entries and t at 0.6, x is 2.4 and
        // the index is 2. An empty list gives an empty title.
        int const index = int(x < 0 ? x - 0.5 : x + 0.5);
        return index >= 0 && index < n ? values[index] : CString();
    }
    char const* suffix = "";
    // For example, 1500 becomes 1.5 with the suffix "k"; values up to 999.9, and negatives, get no
    // suffix.
    if (thousandsFlag != 0.0 && value > 999.9) {
        value /= 1000.0;
        suffix = "k";
    }
    CString const checked = format.convertToASCII();
    char const* const printed = isTitleFormat(checked) ? checked.c_str() : FallbackTitleFormat;
    char text[TitleBufferSize];
    locale_t const cLocale = valueConverterCLocale();
    // The C locale makes the decimal point a dot whatever the host uses, and the thread's previous
    // locale is restored afterwards.
    locale_t const previous = cLocale ? uselocale(cLocale) : locale_t(0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int const n = std::snprintf(text, sizeof text, printed, value);
#pragma GCC diagnostic pop
    if (cLocale)
        uselocale(previous);
    if (n < 0)
        text[0] = 0;
    // A negative value that prints as "-0" under a format without decimals is shown as "0".
    CString title(std::strcmp(text, "-0") == 0 ? "0" : text);
    title += suffix;
    return title;
}

void CValueConverter::convertFreqToNote(double frequency, CString& note, int& detune)
{
    note = CString();
    detune = 0;
    if (!(frequency > 0.0) || !std::isfinite(frequency))
        return;
    // Twelve over ln 2: semitones above A4.
    double const s = std::log(frequency / 440.0) * 17.312340490667562;
    int const n = static_cast<int>(s >= 0.0 ? s + 0.5 : s - 0.5);
    // This keeps the note index nonnegative: n = -1 gives 11, the note just below A.
    int const i = (n % 12 + 12) % 12;
    // Octaves turn at C, nine semitones below A: n = 0 (A4) gives floor(9/12) + 4 = 4, and n = 3
    // (C5) gives floor(12/12) + 4 = 5.
    int const octave = static_cast<int>(std::floor((n + 9) / 12.0)) + 4;
    note += NoteChars[i];
    if (NoteSharps[i] != ' ')
        note += '#';
    note += CString::itos(octave);
    // The cents are what remains after rounding, so they lie within -50..50. For example, 450 Hz
    // gives s of about 0.389, n = 0 and a detune of 39.
    double const cents = (s - n) * 100.0;
    detune = static_cast<int>(cents >= 0.0 ? cents + 0.5 : cents - 0.5);
}

} // namespace ziq
