// doc-compile and doc-dump as the build runs them, and a document compiled
// by the build and embedded as a resource.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/Streams/CResourceReader.h"
#include "Tools/DocTestSupport.h"
#include "Tools/ToolRunSupport.h"
#include "ziqdoc/DocCompiler.h"
#include "ziqdoc/DocDumper.h"

namespace ziqtest {
// This is the resource table that the last test registers so that "Nested.xml" can be opened by
// name.
extern const ziq::CResourceReader::CResourceRow DocumentTable[];
}

namespace {

using ziq::test::Bytes;
using ziq::test::dataPath;
using ziq::test::readDataFile;
using ziq::test::Result;
using ziq::test::slurp;
using ziq::test::spit;

// Compiles in process to give the bytes that doc-compile is expected to write. On failure it
// records a test failure with the compiler's message and still returns out.
Bytes compiled(std::string const& xml)
{
    Bytes out;
    std::string error;
    EXPECT_TRUE(ziqdoc::compileDocument(xml, out, error)) << error;
    return out;
}

class DocCommands : public ziq::test::ToolTest {};

} // namespace

TEST_F(DocCommands, CompileThenDumpGivesBackTheSource)
{
    std::string source = readDataFile("documents/Nested.xml");
    Result r = run({"doc-compile", dataPath("documents/Nested.xml"), path("doc.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bytes = slurp(path("doc.bin"));
    Bytes expected = compiled(source);
    // The command's output file must equal the in-process result byte for byte.
    EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));

    r = run({"doc-dump", path("doc.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    ziqdoc::DocTree fromSource, fromDump;
    std::string error;
    ASSERT_TRUE(ziqdoc::parseSource(source, fromSource, error));
    // The dump is compared as a parsed tree rather than as text, so its layout and spacing may
    // differ from the source file.
    ASSERT_TRUE(ziqdoc::parseSource(r.out, fromDump, error)) << error;
    EXPECT_EQ(fromDump, fromSource);
}

TEST_F(DocCommands, BadInputExitsWithOneAndAMessage)
{
    spit(path("bad.xml"), "<r>\n<template name=\"t\"/></r>");
    Result r = run({"doc-compile", path("bad.xml"), path("out.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ziqdata: " + path("bad.xml") + ": line 2: <template>: a template holds exactly one element\n");
    EXPECT_FALSE(std::filesystem::exists(path("out.bin")));

    Bytes good = compiled("<r><c name=\"n\"/></r>");
    // Dropping the last byte of a valid document leaves the reader short of data, and it must
    // report where, as an offset.
    spit(path("cut.bin"), std::string(good.begin(), good.end() - 1));
    r = run({"doc-dump", path("cut.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(path("cut.bin") + " is no sound compiled document: offset"), std::string::npos) << r.err;

    r = run({"doc-dump", path("missing.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.bin"), std::string::npos);
    // A missing output path is a usage error with status 2, as opposed to status 1 for bad input.
    EXPECT_EQ(run({"doc-compile", path("bad.xml")}).status, 2);
}

TEST_F(DocCommands, DocumentsThatNameOneLongTextAgainAndAgainAreRefused)
{
    struct Case {
        char const* file;
        char const* fragment;
    } const cases[] = {
        {"documents/HostilePool.bin", "bytes of text"},
        {"documents/HostileRecords.bin", "the records name more than"},
    };
    // Each data file names one long text many times. The message must say the document is unsound
    // and contain the fragment for the limit that was hit.
    for (auto const& c : cases) {
        Result r = run({"doc-dump", dataPath(c.file)});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find(" is no sound compiled document: offset"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
    }
}

TEST(DocResource, BuildCompiledDocumentIsEmbedded)
{
    // Registering the table lets open find "Nested.xml" among the build's embedded resources.
    ziq::CResourceReader::registerResources(ziqtest::DocumentTable);
    ziq::CResourceReader reader;
    ASSERT_EQ(reader.open("Nested.xml"), 0);
    long long size = 0;
    ASSERT_EQ(reader.getSize(size), 0);
    unsigned char const* data = reader.getDataPtr();
    ASSERT_NE(data, nullptr); // in place, from the module's constant data
    // The build's embedded copy must equal what the in-process compiler makes of the same source.
    EXPECT_EQ(Bytes(data, data + size), compiled(readDataFile("documents/Nested.xml")));
}
