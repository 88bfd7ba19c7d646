#pragma once
// Whole-file character reader for hand-written parsers: decodes the text,
// drops carriage returns and leading blanks, counts lines and columns, and
// resolves comments, backslash escapes, identifiers and quoted strings.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace ziq {

class CFileReader;

// Where a token began, for messages.
struct CTextAnchor {
    int32_t line = 0;
    int32_t position = 0;
    CString const* fileName = nullptr;
};

class CTextReader {
public:
    // Encodings of readFile; UTF-8 is decoded as CUTF8Decoder reads it.
    static constexpr int EncodingUTF8 = 0;
    static constexpr int Encoding32 = 2;
    static constexpr int Encoding8 = 3;
    static constexpr int Encoding16 = 1; // any value other than 0, 2 and 3

    CTextReader();
    CTextReader(CTextReader const&) = delete;
    CTextReader& operator=(CTextReader const&) = delete;
    virtual ~CTextReader();

    // Called for a comment that begins with "//$"; the base skips the rest
    // of the line like a line comment.
    virtual long processSpecialBlock();

    // Takes every byte of the file (from its current position) and resets
    // the reading state.
    long readFile(CFileReader& file, bool noComments, int encoding);

    // The next character, 0 at the end; no comments, no escapes.
    int readNextChar();
    // The next character after comments and escapes (0 at the end).
    long readChar(int& c);

    long parseId(CString& id, CTextAnchor* anchor, int extra1, int extra2);
    long parseStr(CString& text, CTextAnchor* anchor);
    // digits -1: as many as follow (at least one); otherwise exactly that many.
    long readHex(int digits, int& value, CTextAnchor const& anchor);
    long skipCommentBlock(CTextAnchor const& anchor);

    // Line feeds act as white space (swallowed) when on; readers that need
    // every line feed switch it off.
    void setLineFeedsSwallowed(bool swallow)
    {
        skipNextLineFeed = swallow;
        lineFeedsSwallowedByDefault = swallow;
    }
    bool getLineFeedsSwallowed() const { return lineFeedsSwallowedByDefault; }

    // Puts a character back; it is read again, with this line and position,
    // before anything else.
    void pushBackChar(int c, int32_t atLine, int32_t atPosition, bool wasFirstOnLine);

    int32_t getLine() const { return line; }
    int32_t getPosition() const { return position; }
    bool isFirstOnLine() const { return firstOnLine; }
    bool isEscaped() const { return escaped; }
    bool isInSpecialBlock() const { return inSpecialBlock; }
    // Bytes of the data behind a NUL character that ended the text early;
    // 0 when the text ran (or is still running) to the end of the data.
    int32_t getUnreadSize() const { return unreadSize; }
    CString const& getFileName() const { return fileName; }
    CTextAnchor getAnchor() const { return CTextAnchor{line, position, &fileName}; }

protected:
    struct CPushBackEntry {
        int32_t c;
        int32_t line;
        int32_t position;
        uint8_t firstOnLine;
    };

    // One character of the file's encoding, 0 at the end of the text.
    int decodeChar();

    bool blankSkipping = true;
    bool commentsOff = false;
    bool firstOnLine = false;
    CString fileName;
    int32_t encoding = EncodingUTF8;
    CBuffer<unsigned char, 48, CZiqMemAllocator> fileData;
    unsigned char const* readPtr = nullptr;
    int32_t remaining = 0;
    int32_t unreadSize = 0;
    int32_t line = 1;
    int32_t position = 0;
    bool lineFeedPending = false;
    bool lineStart = true;
    bool inSpecialBlock = false;
    bool skipNextLineFeed = true;
    bool lineFeedsSwallowedByDefault = true;
    bool escaped = false;
    CArray<CPushBackEntry, 32> pushBack;
};

} // namespace ziq
