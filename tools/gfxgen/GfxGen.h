#pragma once
// Shared by the generator's parts: reading the readable sources, raster
// helpers and storing a data set.
#include <string>
#include <vector>

namespace ziq {
class CDataSet;
}

namespace gfxgen {

// One line of a source, split at blanks; "" (two quotes) is an empty word.
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

// The lines of a source without blank lines and "#" comments; false (and a
// message) when the file cannot be read.
bool readLines(const std::string& path, std::vector<Line>& lines);

// Prints "path:line: message" to standard error; returns false.
bool fail(const std::string& path, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

bool toDouble(const std::string& text, double& value);
bool toInt(const std::string& text, int& value);

// Writes the set through its own writer; false (and a message) on failure.
bool store(ziq::CDataSet& set, const std::string& path);

// The scales every layer, glyph and brush is drawn at.
extern const double Scales[3];

bool buildPalettes(const std::string& sourceDir, const std::string& outDir);
bool buildImageSets(const std::string& sourceDir, const std::string& outDir);
bool buildFonts(const std::string& sourceDir, const std::string& fontDir, const std::string& outDir);
bool buildBrushes(const std::string& sourceDir, const std::string& outDir);

} // namespace gfxgen
