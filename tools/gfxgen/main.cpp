// gfxgen: draws the product's graphic data (palettes, image sets, fonts,
// brushes) from the readable sources in Gfx/ and writes them through the
// framework's own writers.
//
//   gfxgen SOURCE-DIR FONT-DIR OUT-DIR
//
// The output depends only on the sources and the outline fonts, so every
// build writes the same bytes.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CDataSet.h"
#include "Core/Text/CString.h"
#include "gfxgen/GfxGen.h"

namespace gfxgen {

const double Scales[3] = {0.8, 1.0, 1.25};

bool fail(const std::string& path, int line, const char* format, ...)
{
    std::fprintf(stderr, "gfxgen: %s:%d: ", path.c_str(), line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return false;
}

// Appends to lines without clearing them. Words from one starting with '#' onward are a comment,
// and a word written as "" becomes an empty string. Lines without words are dropped, but number
// still counts every file line, so messages point at the real line. The result is false only when
// the file cannot be opened.
bool readLines(const std::string& path, std::vector<Line>& lines)
{
    std::ifstream in(path);
    if (!in)
        return fail(path, 0, "cannot read the file");
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        std::istringstream split(text);
        Line line;
        line.number = number;
        for (std::string word; split >> word;) {
            if (word[0] == '#')
                break;
            line.words.push_back(word == "\"\"" ? std::string() : word);
        }
        if (!line.words.empty())
            lines.push_back(std::move(line));
    }
    return true;
}

// Succeeds only when strtod consumed the whole non-empty text without a range error: "1.5x" fails
// on the 'x', and "" fails as well.
bool toDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && !*end && !errno;
}

// Base 10, whole text, limited to ±1000000, so "2000000" is refused; value is still assigned on
// failure.
bool toInt(const std::string& text, int& value)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    value = static_cast<int>(v);
    return !text.empty() && !*end && !errno && v >= -1000000 && v <= 1000000;
}

// storeSet returns 0 on success; otherwise isError fills in the code's text, and trailing newlines
// are cut so fail's own newline ends the line.
bool store(ziq::CDataSet& set, const std::string& path)
{
    long code = set.storeSet(ziq::CString::fromUTF8(path.c_str()));
    if (!code)
        return true;
    ziq::CString text;
    ziq::isError(code, text, false);
    std::string message = reinterpret_cast<const char*>(text.convertToUTF8().data);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    return fail(path, 0, "cannot write: %s", message.c_str());
}

} // namespace gfxgen

namespace {

const char* const GfxgenUsage = "usage: gfxgen SOURCE-DIR FONT-DIR OUT-DIR\n"
                                "  draws the palettes, image sets, fonts and brushes of SOURCE-DIR (Gfx/), with the\n"
                                "  outline fonts of FONT-DIR, into OUT-DIR\n"
                                "  --help     this text\n"
                                "  --version  the tool's version\n";

} // namespace

// Exits with 0 for --help, --version or success, 2 with the usage text for a wrong argument count,
// and 1 when a build step fails.
int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(GfxgenUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("gfxgen (Quendralux %s)\n", QUENDRALUX_VERSION);
        return 0;
    }
    if (argc != 4) {
        std::fputs(GfxgenUsage, stderr);
        return 2;
    }
    const std::string source = argv[1], fonts = argv[2], out = argv[3];
    // mkdir's result is ignored, so an existing directory is fine and no failure is reported here.
    for (const char* sub : {"", "/Palettes", "/Imagesets", "/Fonts", "/Brushes"})
        mkdir((out + sub).c_str(), 0777);
    // The && chain runs the steps in order and stops at the first that fails, which has already
    // printed its message.
    bool ok = gfxgen::buildPalettes(source, out) && gfxgen::buildImageSets(source, out) &&
              gfxgen::buildFonts(source, fonts, out) && gfxgen::buildBrushes(source, out);
    return ok ? 0 : 1;
}
