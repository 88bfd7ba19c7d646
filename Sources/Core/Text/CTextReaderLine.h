#pragma once
// Reads a text file line by line in the encoding the caller names: UTF-8,
// 8-bit characters, or 16-bit or 32-bit little-endian units. No byte-order
// mark is looked for.
#include <cstdint>

#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Text/CString.h"

namespace ziq {

class CInputStream;

class CTextReaderLine {
public:
    using ByteBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

    static constexpr int EncodingUTF8 = 0;
    static constexpr int Encoding8 = 1;
    static constexpr int Encoding16 = 2;
    static constexpr int Encoding32 = 3; // any value other than 0, 1 and 2
    // Smallest read buffer: room for the longest unit or UTF-8 sequence.
    static constexpr int MinBufferSize = 4;
    // Longest line, in characters, that readLine hands out; a longer one is
    // an error, so that one huge line cannot exhaust memory.
    static constexpr int MaxLineLength = 16 * 1024 * 1024;

    class CLineReaderBase : public CCheckedObject {
    public:
        virtual ~CLineReaderBase() = default;
        // Keeps both pointers and forgets any undecoded bytes.
        virtual void setStream(CInputStream* stream, ByteBuffer* buffer) = 0;
        // The next line without its line end; terminator 10 after a line
        // feed, 0 at the end of the data. A line longer than the limit is an
        // error (and an empty line).
        virtual long readLine(CString& line, int& terminator) = 0;

        void setMaxLineLength(int characters) { maxLineLength = characters < 0 ? 0 : characters; }
        int getMaxLineLength() const { return maxLineLength; }

    protected:
        int32_t maxLineLength = MaxLineLength;
    };

    // Decoder state shared by the four encodings.
    class CCharReader : public CCheckedObject {
    protected:
        // Tops the undecoded bytes up from the stream: moves them to the
        // buffer's start and fills the space after them. `delivered`
        // receives the number of new bytes (0 at the end of the data).
        long refill(int& delivered);
        // Ensures `unit` undecoded bytes, refilling as needed; false at the
        // end of the data (a trailing partial unit is dropped).
        long ensure(int unit, bool& available);
        // Leading undecoded bytes that each stand for one character other
        // than NUL, carriage return and line feed: bytes below 0x80, or any
        // byte when highBytes is set.
        int plainRun(bool highBytes) const;

        CInputStream* stream = nullptr;
        ByteBuffer* buffer = nullptr;
        unsigned char* next = nullptr;
        int32_t undecoded = 0;
    };

    // Characters that are not valid code points read as U+FFFD, broken
    // UTF-8 as CUTF8Decoder reads it; NUL characters are dropped, so that 0
    // always means the end of the data.
    // plainBytes: how many undecoded bytes a line reader may copy as they
    // stand, one character each.
    class CCharReaderUTF8 : public CCharReader {
    public:
        long decodeNextChar(int& ch);
        int plainBytes() const { return plainRun(false); }
    };
    class CCharReaderASCII : public CCharReader {
    public:
        long decodeNextChar(int& ch);
        int plainBytes() const { return plainRun(true); }
    };
    class CCharReader16 : public CCharReader {
    public:
        long decodeNextChar(int& ch);
        int plainBytes() const { return 0; }
    };
    class CCharReader32 : public CCharReader {
    public:
        long decodeNextChar(int& ch);
        int plainBytes() const { return 0; }
    };

    template <class Decoder>
    class CLineReader : public CLineReaderBase, public Decoder {
    public:
        void setStream(CInputStream* s, ByteBuffer* b) override;
        long readLine(CString& line, int& terminator) override;
    };

    class CLineReaderUTF8 : public CLineReader<CCharReaderUTF8> {};
    class CLineReaderASCII : public CLineReader<CCharReaderASCII> {};
    class CLineReader16 : public CLineReader<CCharReader16> {};
    class CLineReader32 : public CLineReader<CCharReader32> {};

    CTextReaderLine() = default;
    CTextReaderLine(CTextReaderLine const&) = delete;
    CTextReaderLine& operator=(CTextReaderLine const&) = delete;
    ~CTextReaderLine();

    // Prepares the line reader for `encoding`, makes the read buffer at least
    // `bufferSize` bytes (never below MinBufferSize) and opens `path`.
    long openFile(CString const& path, int encoding, int bufferSize);

    // The line reader openFile installed; null before the first openFile.
    CLineReaderBase* getLineReader() const { return lineReader; }
    // readLine of the installed line reader; fails when no file was opened.
    long readLine(CString& line, int& terminator);
    // The size in bytes of the open file; fails when no file is open.
    long getFileSize(long long& size);

    // The longest line readLine accepts, for this and every later file.
    void setMaxLineLength(int characters);

private:
    int encoding = -1;
    int32_t maxLineLength = MaxLineLength;
    ByteBuffer buffer;
    CFileReader file;
    CLineReaderBase* lineReader = nullptr;
};

extern template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderUTF8>;
extern template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderASCII>;
extern template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader16>;
extern template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader32>;

} // namespace ziq
