// pack / unpack: one compressed block around a file's bytes.
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CMemoryReader.h"
#include "ziqdata/ZiqDataTool.h"

namespace ziqdata {

namespace {

constexpr int HeaderSize = 12;
// Deflate cannot expand data by more than this factor (258 bytes from a
// code of about 2 bits), so a larger claim is a damaged or hostile block.
constexpr long long MaxInflateRatio = 1032;

int pack(char** args)
{
    int tag = 0;
    if (!parseTag(args[0], tag))
        return reportProblem("the tag must be four characters, not '%s'", args[0]);
    // A block larger than any reader accepts would be written in vain, so
    // the size is checked before the bytes are read.
    long long size = 0;
    {
        ziq::CFileReader input;
        long code = input.open(argText(args[1]), false);
        if (!code)
            code = input.getSize(size);
        if (code)
            return reportError(code);
    }
    if (size > ziq::MaxCompressedBlockSize)
        return reportProblem("'%s' holds %lld bytes, more than a compressed block may hold (%d)", args[1], size,
                             ziq::MaxCompressedBlockSize);

    ByteBuffer raw;
    long code = readWholeFile(args[1], raw);
    if (code)
        return reportError(code);
    if (raw.size > ziq::MaxCompressedBlockSize) // grown while we looked
        return reportProblem("'%s' holds %d bytes, more than a compressed block may hold (%d)", args[1], raw.size,
                             ziq::MaxCompressedBlockSize);

    ziq::CFileWriter writer;
    code = writer.openReplace(argText(args[2]));
    if (!code)
        code = writer.writeCompressedData(raw, tag);
    if (!code)
        code = writer.commit();
    return code ? reportError(code) : 0;
}

// Whether `path` names this process's standard output (/dev/stdout, a
// /dev/fd or /proc/self/fd alias, or the file it is redirected to).
bool isStandardOutput(const char* path)
{
    struct stat named {};
    struct stat out {};
    return stat(path, &named) == 0 && fstat(STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev &&
           named.st_ino == out.st_ino;
}

int unpack(char** args)
{
    ByteBuffer block;
    long code = readWholeFile(args[0], block);
    if (code)
        return reportError(code);
    const int length = block.size;
    if (length < HeaderSize)
        return reportProblem("'%s' is no compressed block: %d bytes are fewer than its header", args[0], length);

    const unsigned char* head = block.data;
    const int tag = static_cast<int>(head[0] | head[1] << 8 | head[2] << 16 | static_cast<unsigned>(head[3]) << 24);
    const long long claimed =
        static_cast<int>(head[4] | head[5] << 8 | head[6] << 16 | static_cast<unsigned>(head[7]) << 24);
    const unsigned long check = head[8] | head[9] << 8 | head[10] << 16 | static_cast<unsigned long>(head[11]) << 24;
    // A sound header whose size no deflate stream of this length can reach
    // is refused before anything is allocated for it.
    if (adler32(adler32(0, nullptr, 0), head + 4, 4) == check &&
        (claimed < 0 || claimed > (length - HeaderSize) * MaxInflateRatio))
        return reportProblem("'%s' claims %lld raw bytes that its %d compressed bytes cannot hold", args[0], claimed,
                             length - HeaderSize);

    ByteBuffer raw;
    ziq::CMemoryReader reader(block);
    code = reader.readCompressedData(raw, tag);
    if (!code)
        code = writeWholeFile(args[1], raw.data, raw.size);
    if (code)
        return reportError(code);
    char text[17];
    formatTag(tag, text);
    // The summary never mixes into a payload written to standard output.
    std::fprintf(isStandardOutput(args[1]) ? stderr : stdout, "%s %d bytes\n", text, raw.size);
    return 0;
}

} // namespace

extern const Command PackCommand = {"pack", "TAG IN OUT", "write IN's bytes to OUT as one compressed block tagged TAG",
                                    3, pack};
extern const Command UnpackCommand = {
    "unpack", "IN OUT", "write the raw bytes of the compressed block IN to OUT; print its tag and size", 2, unpack};

} // namespace ziqdata
