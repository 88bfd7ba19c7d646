/*
 * Reads a whole file into memory and hands it out one character at a time, decoding 8-bit, UTF-8,
 * 16-bit or 32-bit units and tracking line and column, with tab stops every four columns.
 * readNextChar works over decodeChar and a stack of pushed-back characters, and adds line-start
 * blank skipping, carriage-return removal and optional line-feed swallowing. readChar adds comment
 * skipping and backslash escapes on top of it, and parseId and parseStr build tokens from
 * readChar. readFile must run first, since it resets all of this state. Callers that need to see
 * line feeds save lineFeedsSwallowedByDefault, switch swallowing off and restore it afterwards.
 */
#include "Core/Text/CTextReader.h"

#include <climits>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Text/CUTF8Decoder.h"

// Both macros build error codes tagged with this source file, the current line and the reader's
// name: ZIQ_PASS wraps an error returned by a callee, and ZIQ_FAIL makes a new one from a message
// and its arguments.
#define ZIQ_PASS(code) createErrorCode((code), ZIQ_SOURCE_PATH, __LINE__, getFullName())
#define ZIQ_FAIL(...) createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(), __VA_ARGS__)

namespace ziq {

namespace {

CString dec(long long value)
{
    return CString::itos(value, 0, 10);
}

int hexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

constexpr int LineFeed = 10;
constexpr int CarriageReturn = 13;
constexpr int Tab = 9;
constexpr int Space = 32;

// Codes past the last Unicode scalar value (and negative 32-bit units) are
// not characters; they read as the replacement character.
constexpr int MaxCode = 0x10FFFF;
constexpr int ReplacementChar = 0xFFFD;

} // namespace

CTextReader::CTextReader() = default;

CTextReader::~CTextReader() = default;

long CTextReader::readFile(CFileReader& file, bool noComments, int enc)
{
    fileName = file.getName();
    commentsOff = noComments;
    encoding = enc;
    // The whole file is read into fileData at once; a size or read error is returned wrapped with
    // this place.
    int size = 0;
    if (long err = file.getSizeInt32(size))
        return ZIQ_PASS(err);
    fileData.reset(size);
    if (size > 0) {
        if (long err = file.read(fileData.getData(), size))
            return ZIQ_PASS(err);
    }
    readPtr = fileData.getData();
    remaining = size;
    unreadSize = 0;
    line = 1;
    position = 0;
    blankSkipping = true;
    lineStart = true;
    firstOnLine = false;
    lineFeedPending = false;
    inSpecialBlock = false;
    // Both swallowing flags start on, so line feeds are skipped until a caller turns this off.
    skipNextLineFeed = true;
    lineFeedsSwallowedByDefault = true;
    escaped = false;
    // Characters pushed back belong to the previous text.
    pushBack.clear();
    return 0;
}

int CTextReader::decodeChar()
{
    int c = 0;
    // 0 means the data is used up; a unit cut short by the end of the data also returns 0 and
    // marks the data as used up.
    if (remaining <= 0)
        return 0;
    switch (encoding) {
    case EncodingUTF8:
        // Bytes that cannot start a sequence are skipped until one can; an invalid sequence reads
        // as the replacement character.
        for (;;) {
            int used = 0;
            c = CUTF8Decoder::decode(readPtr, remaining, used);
            if (c == CUTF8Decoder::NeedMore) {
                // Cut short by the end of the data.
                remaining = 0;
                return 0;
            }
            readPtr += used;
            remaining -= used;
            if (c != CUTF8Decoder::NoStart)
                break;
            if (remaining <= 0)
                return 0;
        }
        if (c == CUTF8Decoder::Invalid)
            c = CUTF8Decoder::ReplacementChar;
        break;
    // 32-bit and 16-bit units are read in host byte order.
    case Encoding32: {
        if (remaining < 4) {
            remaining = 0;
            return 0;
        }
        int32_t unit;
        std::memcpy(&unit, readPtr, 4);
        readPtr += 4;
        remaining -= 4;
        c = (unit < 0 || unit > MaxCode) ? ReplacementChar : unit;
        break;
    }
    case Encoding8:
        c = readPtr[0];
        ++readPtr;
        --remaining;
        break;
    // Any other encoding value reads 16-bit units, taken without a range check.
    default: {
        if (remaining < 2) {
            remaining = 0;
            return 0;
        }
        uint16_t unit;
        std::memcpy(&unit, readPtr, 2);
        readPtr += 2;
        remaining -= 2;
        c = unit;
        break;
    }
    }
    // A NUL character ends the text for good; what it cut off is counted.
    if (c == 0) {
        unreadSize = remaining;
        remaining = 0;
    }
    return c;
}

int CTextReader::readNextChar()
{
    for (;;) {
        int c;
        int count = pushBack.getItemCount();
        // A pushed-back character is taken first, the last pushed coming out first, and brings
        // back the line, position and line-start state it had when first read.
        if (count > 0) {
            CPushBackEntry const e = pushBack[count - 1];
            pushBack.setItemCount(count - 1);
            c = e.c;
            line = e.line;
            position = e.position;
            lineStart = e.firstOnLine != 0;
        } else {
            c = decodeChar();
            if (c == 0)
                return 0;
            // A line feed only sets lineFeedPending; the line advances when the next character is
            // decoded, so the line feed itself is placed at the end of its own line.
            if (lineFeedPending) {
                if (line < INT32_MAX)
                    ++line;
                position = 1;
                lineFeedPending = false;
            } else if (position < INT32_MAX) {
                ++position;
            }
        }
        // Carriage returns are dropped everywhere, so CR LF reads as a single line feed.
        if (c == CarriageReturn)
            continue;
        firstOnLine = lineStart;
        if (c == LineFeed) {
            lineFeedPending = true;
            blankSkipping = true;
            lineStart = true;
            // skipNextLineFeed applies to one line feed only and is then reset to the default,
            // which lets an escape keep or drop just the next one.
            bool const swallow = skipNextLineFeed;
            skipNextLineFeed = lineFeedsSwallowedByDefault;
            if (!swallow)
                return LineFeed;
            continue;
        }
        if (c == Tab) {
            // A tab moves to the next multiple of four: decoded at position 1 it counts as 4, at 5
            // as 8, with a cap kept below INT32_MAX.
            int64_t const p = (static_cast<int64_t>(position) + 3) / 4 * 4;
            position = p > INT32_MAX - 3 ? INT32_MAX - 3 : static_cast<int32_t>(p);
            // Spaces and tabs are skipped while blankSkipping holds; every line feed turns it on
            // and the first other character turns it off.
            if (blankSkipping)
                continue;
        } else if (c == Space && blankSkipping) {
            continue;
        }
        blankSkipping = false;
        lineStart = false;
        return c;
    }
}

void CTextReader::pushBackChar(int c, int32_t atLine, int32_t atPosition, bool wasFirstOnLine)
{
    // The end of the text needs no pushing back: it is met again anyway.
    if (c == 0)
        return;
    pushBack.add(CPushBackEntry{c, atLine, atPosition, static_cast<uint8_t>(wasFirstOnLine ? 1 : 0)});
}

long CTextReader::readChar(int& c)
{
    for (;;) {
        c = readNextChar();
        // A '/' may open a comment, so the next character is read with line feeds visible, which
        // lets a '//' comment stop at its own line end.
        if (c == '/' && !commentsOff && !inSpecialBlock) {
            int32_t const slashLine = line;
            int32_t const slashPosition = position;
            bool const slashFirst = firstOnLine;
            bool const savedDefault = lineFeedsSwallowedByDefault;
            setLineFeedsSwallowed(false);
            int next = readNextChar();
            if (next == '*') {
                long err = skipCommentBlock(CTextAnchor{slashLine, slashPosition, &fileName});
                setLineFeedsSwallowed(savedDefault);
                if (err)
                    return ZIQ_PASS(err);
                continue;
            }
            if (next == '/') {
                next = readNextChar();
                // "//$" opens a special block, read with comment detection off; any other '//'
                // comment is skipped up to and including its line feed.
                if (next == '$') {
                    inSpecialBlock = true;
                    long err = processSpecialBlock();
                    inSpecialBlock = false;
                    if (err) {
                        setLineFeedsSwallowed(savedDefault);
                        return ZIQ_PASS(err);
                    }
                } else {
                    while (next != LineFeed && next != 0)
                        next = readNextChar();
                }
                setLineFeedsSwallowed(savedDefault);
                continue;
            }
            // Not a comment: the character after '/' is pushed back with its own place, and the
            // reader's place returns to the '/'.
            pushBackChar(next, line, position, firstOnLine);
            line = slashLine;
            position = slashPosition;
            firstOnLine = slashFirst;
            setLineFeedsSwallowed(savedDefault);
            escaped = false;
            c = '/';
            return 0;
        }
        if (c != '\\') {
            escaped = false;
            return 0;
        }

        // A backslash escape: its place anchors any error, and the next character is read with
        // line feeds visible so that an escape at the line end is recognised.
        int32_t const bsLine = line;
        int32_t const bsPosition = position;
        CTextAnchor const anchor{bsLine, bsPosition, &fileName};
        bool const savedDefault = lineFeedsSwallowedByDefault;
        bool const savedSkip = skipNextLineFeed;
        setLineFeedsSwallowed(false);
        c = readNextChar();
        lineFeedsSwallowedByDefault = savedDefault;
        skipNextLineFeed = savedSkip;
        // escaped tells callers such as parseStr that c came from an escape and is to be taken
        // literally.
        escaped = true;
        switch (c) {
        case 0:
            return ZIQ_FAIL(
                "@ziqstr_CTextReader_readChar_PrematureEOF Premature end of file (file '%1', line %2, pos %3).",
                fileName, dec(bsLine), dec(bsPosition));
        case LineFeed:
            // Joins the next line to this one (its leading blanks are
            // skipped); the line feed that ends the next line stays.
            skipNextLineFeed = savedDefault;
            continue;
        case Tab:
        case Space:
            // The rest of this line continues on the next one.
            skipNextLineFeed = true;
            continue;
        case 'b':
            c = 8;
            return 0;
        case 'n':
            c = LineFeed;
            return 0;
        case 'r':
            c = CarriageReturn;
            return 0;
        case 't':
            c = Tab;
            return 0;
        case 'x':
        case 'u':
        case 'U': {
            int value = 0;
            int const digits = c == 'x' ? -1 : (c == 'u' ? 4 : 8);
            if (long err = readHex(digits, value, anchor))
                return ZIQ_PASS(err);
            c = value;
            // A result that is negative or above MaxCode reads as the replacement character.
            if (c < 0 || c > MaxCode)
                c = ReplacementChar;
            escaped = true;
            return 0;
        }
        // Any other escaped character stands for itself: "\q" gives 'q' and a backslash before a
        // quote gives the quote, both marked escaped.
        default:
            return 0;
        }
    }
}

long CTextReader::processSpecialBlock()
{
    // The rest of the line after "//$" is read and discarded, its line feed included.
    int c;
    do
        c = readNextChar();
    while (c != LineFeed && c != 0);
    return 0;
}

long CTextReader::skipCommentBlock(CTextAnchor const& anchor)
{
    int prev = 0;
    for (;;) {
        int const c = readNextChar();
        if (c == 0) {
            CString const& name = anchor.fileName ? *anchor.fileName : fileName;
            return ZIQ_FAIL("@ziqstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished comment (file '%1', "
                            "line %2, pos %3).",
                            name, dec(anchor.line), dec(anchor.position));
        }
        if (prev == '*' && c == '/')
            return 0;
        prev = c;
    }
}

long CTextReader::readHex(int digits, int& value, CTextAnchor const& anchor)
{
    CString const& name = anchor.fileName ? *anchor.fileName : fileName;
    uint32_t v = 0;
    int count = 0;
    for (;;) {
        // A negative digit count reads until the first non-hex character, which is pushed back; a
        // fixed count fails on any non-hex character before it is complete.
        if (digits >= 0 && count == digits)
            break;
        int const c = readNextChar();
        int const d = hexDigit(c);
        if (d < 0) {
            if (digits >= 0)
                return ZIQ_FAIL("@ziqstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file '%1', "
                                "line %2, pos %3).",
                                name, dec(anchor.line), dec(anchor.position));
            if (count == 0)
                return ZIQ_FAIL(
                    "@ziqstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file '%1', line %2, pos %3).",
                    name, dec(anchor.line), dec(anchor.position));
            pushBackChar(c, line, position, firstOnLine);
            break;
        }
        // Digits accumulate in 32 unsigned bits.
        v = v * 16u + static_cast<uint32_t>(d);
        ++count;
    }
    value = static_cast<int>(v);
    return 0;
}

long CTextReader::parseId(CString& id, CTextAnchor* anchor, int extra1, int extra2)
{
    id.clear();
    bool const savedDefault = lineFeedsSwallowedByDefault;
    // Line feeds are made visible so that one can end the identifier, and leading blanks are
    // skipped.
    setLineFeedsSwallowed(false);
    blankSkipping = true;
    int32_t msgLine = line;
    int32_t msgPosition = position;
    for (;;) {
        int c;
        if (long err = readChar(c))
            return ZIQ_PASS(err);
        // Until the first character is taken, the error place and the anchor follow each character
        // read, so they end up at the identifier's start.
        if (id.isEmpty()) {
            msgLine = line;
            msgPosition = position;
            if (anchor)
                *anchor = CTextAnchor{line, position, &fileName};
        }
        // A digit cannot start an identifier; the error shows the character as its numeric code.
        if (c >= '0' && c <= '9') {
            if (id.isEmpty())
                return ZIQ_FAIL("@ziqstr_CTextReader_parseId_InvalidChar Invalid character '%1' encountered (file "
                                "'%2', line %3, pos %4).",
                                dec(c), fileName, dec(msgLine), dec(msgPosition));
            id += c;
            continue;
        }
        // Letters, '_' and the two extra codes build the identifier; the c != 0 test keeps a zero
        // extra code from matching the end of the text.
        if (isLetter(c) || (c != 0 && (c == extra1 || c == extra2))) {
            id += c;
            continue;
        }
        if (id.isEmpty())
            return ZIQ_FAIL(
                "@ziqstr_CTextReader_parseId_prematureEOF Premature end of file (file '%1', line %2, pos %3).",
                fileName, dec(msgLine), dec(msgPosition));
        // The character that ended the identifier is pushed back for the next read, except a line
        // feed when line feeds are swallowed by default.
        if (!(c == LineFeed && savedDefault))
            pushBackChar(c, line, position, firstOnLine);
        setLineFeedsSwallowed(savedDefault);
        return 0;
    }
}

long CTextReader::parseStr(CString& text, CTextAnchor* anchor)
{
    text.clear();
    bool const savedCommentsOff = commentsOff;
    bool const savedDefault = lineFeedsSwallowedByDefault;
    setLineFeedsSwallowed(false);
    int quote = 0; // the quote of the piece read last, 0 before the first
    for (;;) {
        // Look for the opening quote of the next piece.
        blankSkipping = true;
        int c;
        for (;;) {
            if (long err = readChar(c))
                return ZIQ_PASS(err);
            // The first piece must open with a quote; each later piece must use the same quote as
            // the one before, so "ab" "cd" reads as abcd while "ab" 'cd' stops after ab.
            if (quote == 0) {
                if (c == '"' || c == '\'') {
                    if (anchor)
                        *anchor = CTextAnchor{line, position, &fileName};
                    break;
                }
                return ZIQ_FAIL("@ziqstr_CTextReader_parseStr_StringStartExpected String's starting quote expected "
                                "(file '%1', line %2, pos %3).",
                                fileName, dec(line), dec(position));
            }
            // Between pieces, unescaped line feeds are skipped when swallowing is the default, so
            // a string can go on to the next line.
            if (c == LineFeed && savedDefault && !escaped)
                continue;
            if (c == quote && !escaped)
                break;
            // Any other character ends the string and is pushed back for the next read.
            pushBackChar(c, line, position, firstOnLine);
            setLineFeedsSwallowed(savedDefault);
            return 0;
        }
        quote = c;
        commentsOff = true;
        // The piece itself.
        for (;;) {
            if (long err = readChar(c))
                return ZIQ_PASS(err);
            if (c == 0)
                return ZIQ_FAIL("@ziqstr_CTextReader_parseStr_PrematureEOF Premature end of file when reading string "
                                "(file '%1', line %2, pos %3).",
                                fileName, dec(line), dec(position));
            // Escaped characters are taken literally, quotes and line feeds included.
            if (escaped) {
                text += c;
                continue;
            }
            if (c == quote)
                break;
            // A piece must end on its own line unless the line feed is escaped.
            if (c == LineFeed)
                return ZIQ_FAIL("@ziqstr_CTextReader_parseStr_UnfinishedLine Unfinished line when reading string (file "
                                "'%1', line %2, pos %3).",
                                fileName, dec(line), dec(position));
            text += c;
        }
        // Comments are allowed again between pieces.
        commentsOff = savedCommentsOff;
    }
}

} // namespace ziq
