// doc-compile / doc-dump: definition documents between XML source and the
// compiled form.
#include <cstdio>
#include <string>
#include <vector>

#include "ziqdata/ZiqDataTool.h"
#include "ziqdoc/DocCompiler.h"
#include "ziqdoc/DocDumper.h"

namespace ziqdata {

namespace {

// Reads args[0] whole, hands its bytes as text to ziqdoc::compileDocument, and writes the result
// to args[1]. A compile error is reported with the input's name.
int compile(char** args)
{
    ByteBuffer source;
    long code = readWholeFile(args[0], source);
    if (code)
        return reportError(code);
    std::vector<unsigned char> compiled;
    std::string error;
    if (!ziqdoc::compileDocument(std::string(reinterpret_cast<char const*>(source.data), source.size), compiled, error))
        return reportProblem("%s: %s", args[0], error.c_str());
    // writeWholeFile takes an int length, so a result above 0x7FFFFFFF bytes is refused before the
    // cast below.
    if (compiled.size() > 0x7FFFFFFFu)
        return reportProblem("%s: the compiled document would exceed 2 GB", args[0]);
    code = writeWholeFile(args[1], compiled.data(), static_cast<int>(compiled.size()));
    return code ? reportError(code) : 0;
}

int dump(char** args)
{
    ByteBuffer bytes;
    long code = readWholeFile(args[0], bytes);
    if (code)
        return reportError(code);
    std::string xml, error;
    // The XML goes only to standard output, in a single fwrite. Nothing is printed when the bytes
    // do not parse.
    if (!ziqdoc::dumpDocument(bytes.data, size_t(bytes.size), xml, error))
        return reportProblem("%s is no sound compiled document: %s", args[0], error.c_str());
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    return 0;
}

} // namespace

// Both commands take a fixed number of arguments, which main checks before compile or dump runs.
extern const Command DocCompileCommand = {"doc-compile", "IN.xml OUT",
                                          "compile the definition document IN.xml to its binary form OUT", 2, compile};
extern const Command DocDumpCommand = {"doc-dump", "IN", "print the compiled definition document IN as XML source", 1,
                                       dump};

} // namespace ziqdata
