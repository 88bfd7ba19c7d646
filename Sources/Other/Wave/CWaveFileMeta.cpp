// CWaveFile metadata: cue points with their labels and regions, INFO texts
// and the sampler chunk; read during the chunk walk, written by finalize and
// copied between objects with the positions rescaled.
#include <climits>
#include <cmath>

#include "Core/Streams/CWriteSeqBuffer.h"
#include "Other/Wave/CWaveFile.h"
#include "Other/Wave/CWaveFileCodes.h"

namespace ziq {

using namespace wavefile;

namespace {

// Holds the cue, label, region, INFO and sampler metadata of a CWaveFile. During the chunk walk,
// the cue, LIST and smpl bodies are handed to the read methods, which fill cuePoints, the three
// named INFO strings plus infoItems, and sampler. Label and ltxt items find their cue through the
// lazily built id index of findCuePoint, so they attach only to cues read earlier. writeMetadata
// writes the same state as cue, LIST adtl, LIST INFO and smpl chunks in that order, each body
// assembled in a buffer of MetaBlockSize blocks so its byte count is known before its header.
// inheritCuePoints and inheritInfo copy that state from another object, and every sequence stops
// at its first error.
constexpr int MetaBlockSize = 2048;
// Longest piece of sampler data read at a time.
constexpr int SamplerPiece = 1 << 16;

// value × to / from, halves away from zero; unscaled when a rate is unusable.
int64_t rescale(int64_t value, double to, double from)
{
    // The negated comparisons also reject NaN rates. Example: 22050 scaled to 48000 from 44100
    // gives 24000.
    if (!(to > 0.0) || !(from > 0.0) || !std::isfinite(to) || !std::isfinite(from))
        return value;
    const double scaled = std::round(static_cast<double>(value) * to / from);
    // 9.2e18 lies just under the int64 limits, so a result past it is clamped instead of being
    // converted out of range.
    if (!(scaled < 9.2e18))
        return INT64_MAX;
    if (!(scaled > -9.2e18))
        return INT64_MIN;
    return static_cast<int64_t>(scaled);
}

long writeU32(COutputStream& stream, int64_t value)
{
    return stream.writeDWord32LE(value);
}

// code, the byte count of what follows, `first` (a count or a list type),
// then the assembled block.
long writeCountedChunk(COutputStream& out, int64_t code, int64_t first, const CWriteSeqBuffer& block)
{
    // The size field adds 4 for `first`, which is part of the chunk body. Example: two cue records
    // make a 48-byte block and a size of 52. Each write runs only if the previous one succeeded.
    long error = writeU32(out, code);
    if (!error)
        error = writeU32(out, block.getWriteCount() + 4);
    if (!error)
        error = writeU32(out, first);
    if (!error)
        error = block.exportToStream(out);
    return error ? ZIQ_PASS_ERROR(error) : 0;
}

} // namespace

CWaveFile::CCuePoint* CWaveFile::findCuePoint(long long id)
{
    const int count = cuePoints.getItemCount();
    // cueIndexed counts the entries already mapped from id to slot. If the list has shrunk, the
    // map is rebuilt from nothing; otherwise only entries appended since the last call are added.
    if (count < cueIndexed) {
        cueIndex.clear();
        cueIndexed = 0;
    }
    for (; cueIndexed < count; ++cueIndexed)
        cueIndex.emplace(cuePoints[cueIndexed].id, cueIndexed);
    const auto found = cueIndex.find(id);
    return found == cueIndex.end() ? nullptr : &cuePoints[found->second];
}

long CWaveFile::readWAVECuePoints(long long size)
{
    long long left = size;
    long long count = 0;
    // The first four bytes hold the record count; each record that follows takes 24 bytes.
    long code = checkDataLeft(left, 4);
    if (code || (code = readU32(count)))
        return ZIQ_PASS_ERROR(code);
    // The count comes from the file, but the 24-byte check fails as soon as the chunk runs out, so
    // a wrong count ends in an error and never reads past the chunk.
    for (long long i = 0; i < count; ++i) {
        long long id = 0, position = 0, chunk = 0;
        unsigned char unused[12];
        if ((code = checkDataLeft(left, 24)) || (code = readU32(id)) || (code = readU32(position)) ||
            (code = readU32(chunk)) || (code = readBytes(unused, 12)))
            return ZIQ_PASS_ERROR(code);
        // Only cues that point into the data chunk are kept. The other records are still read, so
        // the walk stays aligned.
        if (chunk != fourCC("data"))
            continue;
        CCuePoint& cue = cuePoints.add();
        cue.id = id;
        cue.position = position;
        cue.chunkId = chunk;
    }
    return 0;
}

long CWaveFile::readWAVELIST(long long size)
{
    long long left = size;
    long long type = 0;
    long code = checkDataLeft(left, 4);
    if (code || (code = readU32(type)))
        return ZIQ_PASS_ERROR(code);
    const bool isInfo = type == fourCC("INFO");
    // Lists of any other type are left unread and count as success.
    if (!isInfo && type != fourCC("adtl"))
        return 0;
    // chunkPos now stands past the four type bytes, where the first sub-item header starts.
    chunkPos += 4;
    while (left > 0) {
        long long id = 0, itemSize = 0, next = 0;
        if ((code = readDataHeader(left, id, itemSize, next)))
            return ZIQ_PASS_ERROR(code);
        if (isInfo) {
            // The four key characters are the id bytes in little-endian order, which is the order
            // they had in the file.
            const char key[4] = {static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(id >> 16),
                                 static_cast<char>(id >> 24)};
            CString text;
            if ((code = readText(itemSize, text)))
                return ZIQ_PASS_ERROR(code);
            // Three keys have fields of their own. Every other key goes to infoItems, and a
            // repeated key replaces the earlier text.
            if (id == fourCC("ICOP"))
                infoCopyright = text;
            else if (id == fourCC("ICMT"))
                infoComment = text;
            else if (id == fourCC("INAM"))
                infoName = text;
            else {
                CString name;
                name.assign(key, 4);
                infoItems[name] = text;
            }
        } else if (id == fourCC("labl")) {
            code = readWAVEListADTLlabl(itemSize);
        } else if (id == fourCC("ltxt")) {
            code = readWAVEListADTLltxt(itemSize);
        }
        // Seeking to the next item after every item keeps the walk aligned, whether a handler read
        // all, part or none of it.
        if (code || (code = input->setPosition(next)))
            return ZIQ_PASS_ERROR(code);
        chunkPos = next;
    }
    return 0;
}

long CWaveFile::readWAVEListADTLltxt(long long size)
{
    long long left = size;
    long code = checkDataLeft(left, 12);
    if (code)
        return ZIQ_PASS_ERROR(code);
    if (left < 2)
        return 0;
    long long id = 0, length = 0, purpose = 0;
    if ((code = readU32(id)) || (code = readU32(length)) || (code = readU32(purpose)))
        return ZIQ_PASS_ERROR(code);
    // Only a region purpose sets the cue length. A region whose id matches no cue read so far is
    // dropped.
    if (purpose == fourCC("rgn "))
        if (CCuePoint* cue = findCuePoint(id))
            cue->length = length;
    return 0;
}

long CWaveFile::readWAVEListADTLlabl(long long size)
{
    long long left = size;
    long code = checkDataLeft(left, 4);
    if (code)
        return ZIQ_PASS_ERROR(code);
    if (left < 2)
        return 0;
    long long id = 0;
    if ((code = readU32(id)))
        return ZIQ_PASS_ERROR(code);
    // A label is kept only for a known cue; its text is the item minus the four id bytes.
    if (CCuePoint* cue = findCuePoint(id))
        if ((code = readText(size - 4, cue->label)))
            return ZIQ_PASS_ERROR(code);
    return 0;
}

long CWaveFile::readWAVEsmpl(long long size)
{
    long long left = size;
    // The 36 fixed bytes are nine 32-bit fields.
    long code = checkDataLeft(left, 36);
    if (code)
        return ZIQ_PASS_ERROR(code);
    // Any earlier sampler is replaced before a field is read, so a read error leaves a partly
    // filled sampler in place.
    sampler.reset(new CSamplerInfo);
    CSamplerInfo& info = *sampler;
    long long loopCount = 0, dataBytes = 0;
    if ((code = readU32(info.manufacturer)) || (code = readU32(info.product)) || (code = readU32(info.samplePeriod)) ||
        (code = readU32(info.midiUnityNote)) || (code = readU32(info.midiPitchFraction)) ||
        (code = readU32(info.smpteFormat)) || (code = readU32(info.smpteOffset)) || (code = readU32(loopCount)) ||
        (code = readU32(dataBytes)) || (code = checkDataLeft(left, 24 * loopCount)))
        return ZIQ_PASS_ERROR(code);
    // The 24-byte check for each loop has already been made for all loops, so every loop record is
    // known to fit.
    for (long long i = 0; i < loopCount; ++i) {
        CSampleLoop& loop = info.loops.add();
        if ((code = readU32(loop.cuePointId)) || (code = readU32(loop.type)) || (code = readU32(loop.start)) ||
            (code = readU32(loop.end)) || (code = readU32(loop.fraction)) || (code = readU32(loop.playCount)))
            return ZIQ_PASS_ERROR(code);
    }
    if (dataBytes > 0) {
        if ((code = checkDataLeft(left, dataBytes)))
            return ZIQ_PASS_ERROR(code);
        if (dataBytes > INT_MAX)
            return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readWAVEsmpl_SizeError Sampler data of %1 bytes is too large.",
                                 num(dataBytes));
        // Taken as the bytes come: in a stream the chunk's size was checked
        // against nothing. The data holds what was read, all or a part.
        const int total = static_cast<int>(dataBytes);
        int got = 0;
        while (got < total && !code) {
            // The buffer grows one piece at a time. Example: 150000 bytes come in reads of 65536,
            // 65536 and 18928.
            const int n = total - got < SamplerPiece ? total - got : SamplerPiece;
            info.samplerData.updateCapacity(got + n);
            if (!(code = readBytes(info.samplerData.data + got, n)))
                got += n;
        }
        info.samplerData.increaseCapacity(got);
        if (code)
            return ZIQ_PASS_ERROR(code);
    }
    return 0;
}

long CWaveFile::writeWAVEINFOString(COutputStream& stream, const CString& id, const CString& value)
{
    // An empty value writes nothing, and so does a value with any character above 255; no byte is
    // written for the item.
    if (value.isEmpty())
        return 0;
    for (int i = 0; i < value.getLength(); ++i)
        if (value[i] > 255)
            return 0;
    // A key of fewer than four characters is padded with blanks; one that
    // no 8-bit code can spell is left out like an unwritable value.
    unsigned char code[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && i < id.getLength(); ++i) {
        if (id[i] > 255)
            return 0;
        code[i] = static_cast<unsigned char>(id[i]);
    }
    // The size field counts the terminating zero. Example: "Song" gives a size of 5, and the even
    // length adds a pad byte, so 6 bytes follow the header.
    const int length = value.getLength();
    long error = stream.write(code, 4);
    if (!error)
        error = writeU32(stream, length + 1);
    for (int i = 0; i < length && !error; ++i)
        error = stream.writeByte(static_cast<int>(value[i]));
    if (!error)
        error = stream.writeByte(0);
    // The pad byte keeps the next item on an even offset; it is not counted in the size.
    if (!error && length % 2 == 0)
        error = stream.writeByte(0);
    return error ? ZIQ_PASS_ERROR(error) : 0;
}

long CWaveFile::writeMetadata()
{
    long code = 0;
    const int cueCount = cuePoints.getItemCount();
    if (cueCount > 0) {
        CWriteSeqBuffer records(MetaBlockSize);
        for (int i = 0; i < cueCount && !code; ++i) {
            const CCuePoint& cue = cuePoints[i];
            // Each cue record is 24 bytes, and the position is written again as the record's last
            // field.
            const int64_t fields[6] = {cue.id, cue.position, cue.chunkId, 0, 0, cue.position};
            for (int f = 0; f < 6 && !code; ++f)
                code = writeU32(records, fields[f]);
        }
        if (!code)
            code = writeCountedChunk(outFile, fourCC("cue "), cueCount, records);

        // The ltxt entries are written only when at least one cue has a positive length, and then
        // for every cue whose length is not zero.
        bool hasRegions = false;
        for (int i = 0; i < cueCount; ++i)
            hasRegions = hasRegions || cuePoints[i].length > 0;
        CWriteSeqBuffer adtl(MetaBlockSize);
        for (int i = 0; i < cueCount && !code && hasRegions; ++i) {
            const CCuePoint& cue = cuePoints[i];
            if (cue.length == 0)
                continue;
            // The size 20 covers id, length, purpose and two zero words.
            const int64_t fields[7] = {fourCC("ltxt"), 20, cue.id, cue.length, fourCC("rgn "), 0, 0};
            for (int f = 0; f < 7 && !code; ++f)
                code = writeU32(adtl, fields[f]);
        }
        // Every cue gets a labl item, even with an empty label, so the adtl list is written
        // whenever cues exist. Example: "Intro" gives a size of 10 with no pad byte; an empty
        // label gives a size of 5 plus a pad byte.
        for (int i = 0; i < cueCount && !code; ++i) {
            const CCuePoint& cue = cuePoints[i];
            const int length = cue.label.getLength();
            code = writeU32(adtl, fourCC("labl"));
            if (!code)
                code = writeU32(adtl, length + 5);
            if (!code)
                code = writeU32(adtl, cue.id);
            // Labels are 8-bit text: a character no byte can hold becomes '?'.
            for (int c = 0; c < length && !code; ++c)
                code = adtl.writeByte(cue.label[c] > 255 ? '?' : static_cast<int>(cue.label[c]));
            if (!code)
                code = adtl.writeByte(0);
            if (!code && length % 2 == 0)
                code = adtl.writeByte(0);
        }
        if (!code)
            code = writeCountedChunk(outFile, fourCC("LIST"), fourCC("adtl"), adtl);
    }

    CWriteSeqBuffer info(MetaBlockSize);
    if (!code)
        code = writeWAVEINFOString(info, "INAM", infoName);
    if (!code)
        code = writeWAVEINFOString(info, "ICOP", infoCopyright);
    if (!code)
        code = writeWAVEINFOString(info, "ICMT", infoComment);
    // The custom items follow the three named ones, in the order of the map.
    for (auto it = infoItems.begin(); it != infoItems.end() && !code; ++it)
        code = writeWAVEINFOString(info, it->key, it->value);
    // The INFO list is written only if at least one item produced bytes.
    if (!code && info.getWriteCount() > 0)
        code = writeCountedChunk(outFile, fourCC("LIST"), fourCC("INFO"), info);

    if (!code && sampler) {
        const CSamplerInfo& s = *sampler;
        const int loopCount = s.loops.getItemCount();
        const int dataBytes = s.samplerData.size;
        CWriteSeqBuffer block(MetaBlockSize);
        const int64_t fields[9] = {s.manufacturer, s.product,     s.samplePeriod, s.midiUnityNote, s.midiPitchFraction,
                                   s.smpteFormat,  s.smpteOffset, loopCount,      dataBytes};
        for (int f = 0; f < 9 && !code; ++f)
            code = writeU32(block, fields[f]);
        for (int i = 0; i < loopCount && !code; ++i) {
            const CSampleLoop& loop = s.loops[i];
            const int64_t values[6] = {loop.cuePointId, loop.type, loop.start, loop.end, loop.fraction, loop.playCount};
            for (int f = 0; f < 6 && !code; ++f)
                code = writeU32(block, values[f]);
        }
        if (!code && dataBytes > 0)
            code = block.write(s.samplerData.data, dataBytes);
        // As with the INFO items, an odd data length gets a pad byte that the size field leaves
        // out.
        if (!code && dataBytes % 2)
            code = block.writeByte(0);
        if (!code)
            code = writeU32(outFile, fourCC("smpl"));
        // The size is written by hand here because the smpl body has no leading count to add.
        if (!code)
            code = writeU32(outFile, 36 + 24LL * loopCount + dataBytes);
        if (!code)
            code = block.exportToStream(outFile);
    }
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

void CWaveFile::inheritCuePoints(const CWaveFile& other)
{
    // The cue points are replaced, not merged. Positions and lengths are scaled from the other
    // file's rate to this one's, so the sample rate must be set before the call.
    cuePoints.clear();
    for (int i = 0; i < other.cuePoints.getItemCount(); ++i) {
        CCuePoint& cue = cuePoints.add(other.cuePoints[i]);
        cue.position = rescale(cue.position, sampleRate, other.sampleRate);
        cue.length = rescale(cue.length, sampleRate, other.sampleRate);
    }
    // Without a sampler on the other side, this object's sampler is left as it is.
    if (!other.sampler)
        return;
    sampler.reset(new CSamplerInfo(*other.sampler));
    // Only the loop start and end are sample positions; the other loop fields are copied
    // unchanged.
    for (int i = 0; i < sampler->loops.getItemCount(); ++i) {
        CSampleLoop& loop = sampler->loops[i];
        loop.start = rescale(loop.start, sampleRate, other.sampleRate);
        loop.end = rescale(loop.end, sampleRate, other.sampleRate);
    }
}

void CWaveFile::inheritInfo(const CWaveFile& other)
{
    // All four INFO fields are overwritten, including with empty values.
    infoName = other.infoName;
    infoCopyright = other.infoCopyright;
    infoComment = other.infoComment;
    infoItems = other.infoItems;
}

} // namespace ziq
