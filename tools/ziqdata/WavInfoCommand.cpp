// wav-info: the container, format, length and metadata of a WAVE file.
#include <cstdio>

#include "Other/Wave/CWaveFile.h"
#include "ziqdata/ZiqDataTool.h"

namespace ziqdata {

namespace {

// Text from the file as UTF-8, control characters escaped so that a file
// cannot steer the terminal.
void printText(const ziq::CString& text)
{
    // Goes through the text one character at a time. A control character below 0x20, or DEL, is
    // written as \xNN, so a newline prints as \x0A. Any other character is made into a
    // one-character string and written as its UTF-8 bytes.
    for (int i = 0; i < text.getLength(); ++i) {
        const unsigned code = text[i];
        if (code < 0x20 || code == 0x7F) {
            std::printf("\\x%02X", code);
        } else {
            ziq::CString one;
            one += static_cast<int>(code);
            std::fputs(reinterpret_cast<const char*>(one.convertToUTF8().data), stdout);
        }
    }
}

// Empty text prints nothing, so a field the file lacks produces no line.
void printInfo(const char* key, const ziq::CString& text)
{
    if (text.isEmpty())
        return;
    std::printf("info %s: ", key);
    printText(text);
    std::printf("\n");
}

// args[0] is FILE. The order is load, print, close. A load error returns exit status 1 through
// reportError before anything is printed.
int wavInfo(char** args)
{
    ziq::CWaveFile wave;
    long code = wave.loadFile(argText(args[0]));
    if (code)
        return reportError(code);
    // If both flags are set, Wave64 is reported ahead of RF64.
    std::printf("container: %s\n", wave.isWave64 ? "Wave64" : wave.isRF64 ? "RF64" : "RIFF");
    if (wave.isDataSizeRepaired || wave.isRiffSizeRepaired)
        std::printf("sizes: the header claims more than the file holds (a stream of unknown length); read to the "
                    "file's end\n");
    std::printf("format: %s, %d bits in %d, %d channel%s, %.0f Hz, block align %d", wave.isFloat ? "float" : "integer",
                wave.realBits, wave.physicalBits, wave.channelCount, wave.channelCount == 1 ? "" : "s", wave.sampleRate,
                wave.blockAlign);
    if (wave.channelMask)
        std::printf(", channel mask 0x%llX", static_cast<unsigned long long>(wave.channelMask));
    // The duration is frames divided by rate, so 96000 frames at 48000 Hz print 2.000 s. A rate of
    // zero prints 0.000 instead of dividing.
    std::printf("\nlength: %lld frames, %.3f s; data %lld bytes at offset %lld\n", wave.frameCount,
                wave.sampleRate > 0 ? static_cast<double>(wave.frameCount) / wave.sampleRate : 0.0, wave.dataSize,
                wave.dataOffset);

    for (int i = 0; i < wave.cuePoints.getItemCount(); ++i) {
        const auto& cue = wave.cuePoints[i];
        std::printf("cue %lld at %lld", cue.id, cue.position);
        // A cue's length is shown only when nonzero, and its label only when non-empty.
        if (cue.length)
            std::printf(", length %lld", cue.length);
        if (!cue.label.isEmpty()) {
            std::printf(": ");
            printText(cue.label);
        }
        std::printf("\n");
    }
    printInfo("INAM", wave.infoName);
    printInfo("ICOP", wave.infoCopyright);
    printInfo("ICMT", wave.infoComment);
    // Packs the first four characters of each key with the first character in the lowest byte. A
    // short key is padded with spaces, so "AB" becomes 'A','B',' ',' '. formatTag then escapes the
    // key; 17 bytes hold four 4-byte escapes plus the terminator.
    for (auto it = wave.infoItems.begin(); it != wave.infoItems.end(); ++it) {
        char key[17];
        ziq::CString name = it->key;
        int tag = 0;
        for (int i = 3; i >= 0; --i)
            tag = tag << 8 | (i < name.getLength() ? static_cast<int>(name[i] & 0xFF) : ' ');
        formatTag(tag, key);
        printInfo(key, it->value);
    }
    // The sampler block and its loops are printed only when the file has sampler data.
    if (const auto* sampler = wave.sampler.get()) {
        std::printf("sampler: manufacturer %lld, product %lld, period %lld ns, unity note %lld, %d loop%s, %d bytes of "
                    "data\n",
                    sampler->manufacturer, sampler->product, sampler->samplePeriod, sampler->midiUnityNote,
                    sampler->loops.getItemCount(), sampler->loops.getItemCount() == 1 ? "" : "s",
                    sampler->samplerData.size);
        for (int i = 0; i < sampler->loops.getItemCount(); ++i) {
            const auto& loop = sampler->loops[i];
            std::printf("loop %lld: type %lld, %lld to %lld, play count %lld\n", loop.cuePointId, loop.type, loop.start,
                        loop.end, loop.playCount);
        }
    }
    // A close error after everything was printed still makes the exit status 1.
    code = wave.closeInFile();
    return code ? reportError(code) : 0;
}

} // namespace

// The registry entry: one word follows the command name, and wavInfo runs it.
extern const Command WavInfoCommand = {
    "wav-info", "FILE", "print the container, format, length and metadata of the WAVE file FILE", 1, wavInfo};

} // namespace ziqdata
