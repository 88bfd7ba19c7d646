// Cue points, labels, regions, INFO texts and the sampler chunk: written,
// read back, their exact byte layout, the reader's tolerances and copying
// between objects.
#include <gtest/gtest.h>

#include "WaveTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Appends a cue point tied to the data chunk and returns it, so a caller can still change it;
// fields not set here keep whatever add() gives a new cue.
CWaveFile::CCuePoint& addCue(CWaveFile& wave, long long id, long long position, long long length, const char* label)
{
    CWaveFile::CCuePoint& cue = wave.cuePoints.add();
    cue.id = id;
    cue.position = position;
    cue.chunkId = 0x61746164; // "data"
    cue.length = length;
    cue.label = label;
    return cue;
}

// The metadata bytes after the (empty) data chunk of a written mono file.
std::string metadataOf(CWaveFile& wave)
{
    // A fresh directory for each call, so no call ever reads a file left by another.
    TempDir dir;
    // Mono 16-bit with no frames leaves only the 44-byte plain header and an empty data chunk, so
    // everything from byte 44 on is metadata.
    setFormat(wave, false, 1, 16, 16);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
    // return void.
    EXPECT_EQ(errorMessage(writeSignal(wave, dir.path("m.wav"), 0)), "");
    return readFile(dir.path("m.wav")).substr(44);
}

TEST(WaveMetadata, EverythingWrittenIsReadBack)
{
    TempDir dir;
    CWaveFile writer;
    setFormat(writer, false, 2, 16, 16, 48000.0);
    // A marker, a region of 480 frames and a cue with an empty label; the read-back below expects
    // that empty label to come back empty.
    addCue(writer, 1, 100, 0, "start");
    addCue(writer, 2, 2000, 480, "chorus");
    addCue(writer, 7, 4000, 0, "");
    writer.infoName = "Name";
    writer.infoCopyright = "(c) nobody";
    writer.infoComment = "odd";
    writer.infoItems["IART"] = "Artist";
    writer.infoItems["ISFT"] = "ziq";
    writer.sampler.reset(new CWaveFile::CSamplerInfo);
    // All 32 bits set: the value must come back equal as an unsigned field, with no sign lost on
    // the way.
    writer.sampler->manufacturer = 0xFFFFFFFF;
    writer.sampler->midiUnityNote = 60;
    // 10^9 / 48000 truncated; the test only checks that the value survives the round trip
    // unchanged.
    writer.sampler->samplePeriod = 20833;
    CWaveFile::CSampleLoop& loop = writer.sampler->loops.add();
    loop.cuePointId = 2;
    loop.start = 2000;
    loop.end = 2479;
    loop.playCount = 3;
    // Three bytes of sampler-specific data, checked byte for byte after the read.
    writer.sampler->samplerData.reset(3);
    std::memcpy(writer.sampler->samplerData.data, "xyz", 3);
    // 4001 frames, so the cue at position 4000 still lies inside the data.
    ASSERT_EQ(errorMessage(writeSignal(writer, dir.path("meta.wav"), 4001)), "");

    CWaveFile reader;
    ASSERT_EQ(errorMessage(reader.loadFile(dir.path("meta.wav").c_str())), "");
    EXPECT_EQ(reader.frameCount, 4001);
    ASSERT_EQ(reader.cuePoints.getItemCount(), 3);
    const char* labels[] = {"start", "chorus", ""};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.cuePoints[i].id, writer.cuePoints[i].id);
        EXPECT_EQ(reader.cuePoints[i].position, writer.cuePoints[i].position);
        EXPECT_EQ(reader.cuePoints[i].length, writer.cuePoints[i].length);
        EXPECT_EQ(toStd(reader.cuePoints[i].label), labels[i]);
    }
    EXPECT_EQ(toStd(reader.infoName), "Name");
    EXPECT_EQ(toStd(reader.infoCopyright), "(c) nobody");
    EXPECT_EQ(toStd(reader.infoComment), "odd");
    EXPECT_EQ(reader.infoItems.getItemCount(), 2);
    EXPECT_EQ(toStd(reader.infoItems["IART"]), "Artist");
    ASSERT_TRUE(reader.sampler);
    EXPECT_EQ(reader.sampler->manufacturer, 0xFFFFFFFF);
    EXPECT_EQ(reader.sampler->midiUnityNote, 60);
    EXPECT_EQ(reader.sampler->samplePeriod, 20833);
    ASSERT_EQ(reader.sampler->loops.getItemCount(), 1);
    EXPECT_EQ(reader.sampler->loops[0].end, 2479);
    EXPECT_EQ(reader.sampler->loops[0].playCount, 3);
    ASSERT_EQ(reader.sampler->samplerData.size, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.sampler->samplerData.data), 3), "xyz");

    // Cue points add up over loads; texts and the sampler record are replaced.
    ASSERT_EQ(reader.loadFile(dir.path("meta.wav").c_str()), 0);
    // A second load into the same object appends the three cues again, giving 6, while the two
    // items stay two.
    EXPECT_EQ(reader.cuePoints.getItemCount(), 6);
    EXPECT_EQ(reader.infoItems.getItemCount(), 2);
}

TEST(WaveMetadata, ChunkLayoutOfCuesLabelsAndTexts)
{
    CWaveFile wave;
    // A marker with a two-letter label and a region of 30 frames with a three-letter one.
    addCue(wave, 5, 10, 0, "ab");
    addCue(wave, 6, 20, 30, "abc");
    wave.infoName = "four";
    // Each cue entry is 24 bytes and carries its position twice, second and last. Only the region
    // gets an "ltxt" entry, before the labels. "ab\0" is 3 bytes and takes a pad byte, while
    // "abc\0" is 4 bytes and takes none.
    const std::string expected =
        chunk("cue ", WaveBytes()
                          .u32(2)
                          .u32(5)
                          .u32(10)
                          .tag("data")
                          .u32(0)
                          .u32(0)
                          .u32(10)
                          .u32(6)
                          .u32(20)
                          .tag("data")
                          .u32(0)
                          .u32(0)
                          .u32(20)
                          .s) +
        chunk("LIST", WaveBytes()
                          .tag("adtl")
                          .raw(chunk("ltxt", WaveBytes().u32(6).u32(30).tag("rgn ").u32(0).u32(0).s))
                          .raw(chunk("labl", WaveBytes().u32(5).raw(std::string("ab\0", 3)).s))
                          .raw(chunk("labl", WaveBytes().u32(6).raw(std::string("abc\0", 4)).s))
                          .s) +
        chunk("LIST", WaveBytes().tag("INFO").raw(chunk("INAM", std::string("four\0", 5))).s);
    // Chunk order: "cue ", then the "adtl" list, then the "INFO" list.
    EXPECT_EQ(metadataOf(wave), expected);
    // The four-character text: size 5 and a pad byte.
    EXPECT_EQ(expected.substr(expected.size() - 14), std::string("INAM\x05\0\0\0four\0\0", 14));
}

TEST(WaveMetadata, WhatIsLeftOutWhenWriting)
{
    CWaveFile wave;
    addCue(wave, 1, 0, 0, "");
    // A single byte above 0x7F still goes out as that one byte, as the expected "ICMT" shows.
    wave.infoComment = CString("\xff");
    // A cleared name writes no "INAM" at all.
    wave.infoName.clear();
    // An empty item is left out, as the expected list shows.
    wave.infoItems["IKEY"] = "";
    CString wide;
    wide += 0x263A; // no 8-bit form: the item is left out
    wave.infoItems["IWID"] = wide;
    // A key shorter than four characters is padded with spaces to "AB  ".
    wave.infoItems["AB"] = "short key";
    // Markers only: no "ltxt"; an empty label is size 5 and a pad byte.
    const std::string expected =
        chunk("cue ", WaveBytes().u32(1).u32(1).u32(0).tag("data").u32(0).u32(0).u32(0).s) +
        chunk("LIST", WaveBytes().tag("adtl").raw(chunk("labl", std::string("\1\0\0\0\0", 5))).s) +
        chunk("LIST", WaveBytes()
                          .tag("INFO")
                          .raw(chunk("ICMT", std::string("\xff\0", 2)))
                          .raw(chunk("AB  ", std::string("short key\0", 10)))
                          .s);
    // Of the five texts, only the comment and the short-key item reach the INFO list.
    EXPECT_EQ(metadataOf(wave), expected);

    // An object with nothing but an empty name writes no metadata: no empty LIST chunks follow the
    // data.
    CWaveFile empty;
    empty.infoName = "";
    EXPECT_EQ(metadataOf(empty), "");
}

TEST(WaveMetadata, ReaderToleratesOddSubChunks)
{
    // Three cues: two with id 1, and a third pointing at a "slnt" chunk instead of "data".
    const std::string cue2 = chunk("cue ", WaveBytes()
                                               .u32(3)
                                               .u32(1)
                                               .u32(11)
                                               .tag("data")
                                               .u32(0)
                                               .u32(0)
                                               .u32(0)
                                               .u32(1)
                                               .u32(22)
                                               .tag("data")
                                               .u32(0)
                                               .u32(0)
                                               .u32(0)
                                               .u32(9)
                                               .u32(33)
                                               .tag("slnt")
                                               .u32(0)
                                               .u32(0)
                                               .u32(0)
                                               .s);
    // Each entry in this list is either too short, not a region, tied to no cue or of an unknown
    // kind; none of them may fail the load. Only the label for id 1 counts, and it ends at its
    // first zero byte.
    const std::string adtl =
        chunk("LIST", WaveBytes()
                          .tag("adtl")
                          .raw(chunk("ltxt", WaveBytes().u32(1).u32(50).tag("rgn ").s))        // 12 bytes: nothing
                          .raw(chunk("ltxt", WaveBytes().u32(1).u32(60).tag("rgn ").u8(0).s))  // 13 bytes: nothing
                          .raw(chunk("ltxt", WaveBytes().u32(1).u32(70).tag("othr").u16(0).s)) // not a region
                          .raw(chunk("labl", WaveBytes().u32(1).s))                            // 4 bytes: nothing
                          .raw(chunk("labl", WaveBytes().u32(1).u8(0).s))                      // 5 bytes: nothing
                          .raw(chunk("labl", WaveBytes().u32(4).raw("lost").u8(0).s))          // no such cue
                          .raw(chunk("labl", WaveBytes().u32(1).raw(std::string("first\0junk", 10)).s))
                          .raw(chunk("note", "ignored"))
                          .s);
    // A label list placed before any cue chunk; the check below still finds "first" on cue 1, not
    // "early".
    const std::string early =
        chunk("LIST", WaveBytes().tag("adtl").raw(chunk("labl", WaveBytes().u32(1).raw("early").u8(0).s)).s);
    // A LIST of an unknown type is passed over without error.
    const std::string other = chunk("LIST", WaveBytes().tag("exif").raw("whatever").s);
    CWaveFile wave;
    // One frame of audio with these chunks after its data.
    std::string bytes = pcm16File({0}, early + other + cue2 + adtl);
    CMemoryReader memory(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(errorMessage(wave.loadStream(memory)), "");
    ASSERT_EQ(wave.cuePoints.getItemCount(), 2); // the "slnt" cue is dropped
    EXPECT_EQ(toStd(wave.cuePoints[0].label), "first");
    // Every "ltxt" above was too short or not a region, so the cue keeps length 0.
    EXPECT_EQ(wave.cuePoints[0].length, 0);
    EXPECT_EQ(toStd(wave.cuePoints[1].label), ""); // same id: only the first
    EXPECT_EQ(wave.cuePoints[1].position, 22);
}

// Labels find their cue through an index that grows with the cue chunks:
// a label before a later "cue " chunk, many cues in any order, the first of
// two with one id.
TEST(WaveMetadata, LabelsFindTheirCuesAcrossManyAndLaterCueChunks)
{
    const int count = 5000;
    WaveBytes first, labels;
    first.u32(count);
    for (int i = 0; i < count; ++i) {
        // 7919 shares no factor with 5000, so i * 7919 % 5000 visits 0..4999 once each: ids
        // 1..5000, each once, in scrambled order.
        const unsigned id = unsigned(i * 7919 % count) + 1;
        first.u32(id).u32(unsigned(i)).tag("data").u32(0).u32(0).u32(0);
    }
    labels.tag("adtl");
    // Labels go out in descending id order, unlike the order of the cues, so each lookup must
    // search by id.
    for (int id = count; id >= 1; --id)
        labels.raw(chunk("labl", WaveBytes().u32(unsigned(id)).raw("c" + std::to_string(id)).u8(0).s));
    // A label for id 90001 that comes before any cue with that id.
    labels.raw(chunk("labl", WaveBytes().u32(90001).raw("late").u8(0).s));
    // A later cue chunk adding id 90001 and id 1 a second time.
    const std::string later = chunk("cue ", WaveBytes()
                                                .u32(2)
                                                .u32(90001)
                                                .u32(1)
                                                .tag("data")
                                                .u32(0)
                                                .u32(0)
                                                .u32(0)
                                                .u32(1)
                                                .u32(2)
                                                .tag("data")
                                                .u32(0)
                                                .u32(0)
                                                .u32(0)
                                                .s);
    const std::string lateLabel =
        chunk("LIST", WaveBytes().tag("adtl").raw(chunk("labl", WaveBytes().u32(90001).raw("found").u8(0).s)).s);
    // Chunk order: the 5000 cues, their labels, the later cues, then a second label for 90001.
    std::string bytes = pcm16File({0}, chunk("cue ", first.s) + chunk("LIST", labels.s) + later + lateLabel);
    CMemoryReader memory(bytes.data(), static_cast<int>(bytes.size()));
    CWaveFile wave;
    ASSERT_EQ(errorMessage(wave.loadStream(memory)), "");
    // 5000 cues from the first chunk plus the 2 from the later one.
    ASSERT_EQ(wave.cuePoints.getItemCount(), count + 2);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(toStd(wave.cuePoints[i].label), "c" + std::to_string(wave.cuePoints[i].id)) << i;
    EXPECT_EQ(toStd(wave.cuePoints[count].label), "found");
    EXPECT_EQ(toStd(wave.cuePoints[count + 1].label), ""); // id 1 again: the first cue has it
    // Cue 0 has id 1 (i = 0 gives 0 * 7919 % 5000 + 1); its label did not move to the duplicate id
    // in the later chunk.
    EXPECT_EQ(toStd(wave.cuePoints[0].label), "c1");
}

// Metadata damaged inside its chunk costs only itself: the audio is read, the
// chunk is named in a warning, and what follows it is read as before.
TEST(WaveMetadata, DamagedMetadataChunksAreSkippedWithAWarning)
{
    // The numbers in the messages: the sampler head is 36 bytes, so 2 loops of 24 need 48 more and
    // 0 are left; sampler data claiming 9 bytes finds only "x"; a cue count of 2 leaves room for
    // only one 24-byte entry; a LIST of 2 bytes has no 4-byte type; an "INAM" claiming 10 bytes
    // has 2.
    struct Case {
        const char* name;
        std::string chunks;
        const char* message;
    } cases[] = {
        {"sampler loops beyond the chunk", chunk("smpl", WaveBytes().raw(std::string(28, '\0')).u32(2).u32(0).s),
         "Data composition error (left 0, required 48)."},
        {"sampler data beyond the chunk",
         chunk("smpl", WaveBytes().raw(std::string(28, '\0')).u32(0).u32(9).raw("x").s),
         "Data composition error (left 1, required 9)."},
        {"cue count beyond the chunk", chunk("cue ", WaveBytes().u32(2).s + std::string(24, '\0')),
         "Data composition error (left 0, required 24)."},
        {"list without its type", chunk("LIST", "ab"), "Data composition error (left 2, required 4)."},
        {"info item beyond its list", chunk("LIST", WaveBytes().tag("INFO").tag("INAM").u32(10).raw("ab").s),
         "Data composition error (left 2, required 10)."},
    };
    // A valid INFO list after the damaged chunk; its comment must still be read.
    const std::string after = chunk("LIST", WaveBytes().tag("INFO").raw(chunk("ICMT", "kept")).s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before the sample data and after it.
        for (const std::string& bytes : {riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 2, 16)) + c.chunks + after +
                                                  chunk("data", WaveBytes().u16(0x4000).u16(0xC000).s)),
                                         pcm16File({0x4000, -0x4000}, c.chunks + after)}) {
            // Each case is read twice: with the chunks before the data and with them after it.
            CMemoryReader memory(bytes.data(), static_cast<int>(bytes.size()));
            CWaveFile wave;
            ASSERT_EQ(errorMessage(wave.loadStream(memory)), "");
            // Exactly one warning, for the damaged chunk; the chunk that follows it adds none.
            ASSERT_EQ(wave.readWarnings.getItemCount(), 1);
            const std::string warning = reinterpret_cast<const char*>(wave.readWarnings[0].convertToUTF8().data);
            EXPECT_NE(warning.find(c.message), std::string::npos) << warning;
            // The warning starts with the damaged chunk's tag, which is the first four bytes of
            // its bytes.
            EXPECT_EQ(warning.find("the metadata chunk '" + c.chunks.substr(0, 4) + "' is damaged"), 0u) << warning;
            EXPECT_EQ(wave.infoComment, "kept");
            auto data = readAll(wave);
            ASSERT_EQ(data[0].size(), 2u);
            // 0x4000 reads as 16384 / 32768 = 0.5 and 0xC000 as -0.5.
            EXPECT_EQ(data[0][0], 0.5);
            EXPECT_EQ(data[0][1], -0.5);
        }
    }
}

TEST(WaveMetadata, CopiesRescaleToTheTargetRate)
{
    CWaveFile source;
    source.sampleRate = 48000;
    // At 48000 Hz: one second in, two seconds long.
    addCue(source, 1, 48000, 96000, "one");
    addCue(source, 2, 1, 0, "two");
    source.sampler.reset(new CWaveFile::CSamplerInfo);
    source.sampler->samplePeriod = 20833;
    CWaveFile::CSampleLoop& loop = source.sampler->loops.add();
    loop.start = 24000;
    loop.end = 480;
    source.infoName = "name";
    source.infoItems["IART"] = "artist";

    CWaveFile target;
    target.sampleRate = 44100;
    // The target's own cue and item are expected to be replaced, not kept.
    addCue(target, 9, 9, 9, "old");
    target.infoItems["ISFT"] = "old";
    target.inheritCuePoints(source);
    target.inheritInfo(source);
    ASSERT_EQ(target.cuePoints.getItemCount(), 2);
    // Positions scale by 44100 / 48000: 48000 gives 44100 and 96000 gives 88200.
    EXPECT_EQ(target.cuePoints[0].position, 44100);
    EXPECT_EQ(target.cuePoints[0].length, 88200);
    EXPECT_EQ(toStd(target.cuePoints[0].label), "one");
    // 1 * 0.91875 comes back as 1.
    EXPECT_EQ(target.cuePoints[1].position, 1);
    ASSERT_TRUE(target.sampler);
    // The target holds its own copy of the sampler record, not the source's pointer.
    EXPECT_NE(target.sampler.get(), source.sampler.get());
    // The sample period is carried over unchanged, not rescaled.
    EXPECT_EQ(target.sampler->samplePeriod, 20833);
    // Loop bounds scale too: 24000 gives 22050 and 480 gives 441.
    EXPECT_EQ(target.sampler->loops[0].start, 22050);
    EXPECT_EQ(target.sampler->loops[0].end, 441);
    EXPECT_EQ(toStd(target.infoName), "name");
    // Only "IART" remains: the target's "ISFT" is gone.
    EXPECT_EQ(target.infoItems.getItemCount(), 1);

    // Without a sampler record in the source, the target keeps its own.
    CWaveFile plain;
    plain.sampleRate = 44100;
    // A source with no cues empties the target's cue list.
    target.inheritCuePoints(plain);
    EXPECT_TRUE(target.sampler);
    EXPECT_EQ(target.cuePoints.getItemCount(), 0);
}

} // namespace
