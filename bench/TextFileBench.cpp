// Line reading, CSV loading and CSV sorting, ours against the C library's
// getline and a plain std::string / std::vector implementation of the same
// rules.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Core/Text/CCSVTable.h"
#include "Core/Text/CString.h"
#include "Core/Text/CTextReaderLine.h"

using ziq::CCSVTable;
using ziq::CString;
using ziq::CTextReaderLine;

namespace {

std::string randomWord(std::mt19937& rng)
{
    std::string w;
    // Words are 2 to 9 letters long.
    int const n = 2 + int(rng() % 8);
    for (int i = 0; i < n; ++i)
        w += char('a' + rng() % 26);
    return w;
}

// Files made once per run in the temporary folder and removed at exit.
class BenchFiles {
public:
    ~BenchFiles()
    {
        // The static in files() is destroyed at program exit, which removes every file it made.
        for (auto const& [key, path] : made)
            std::remove(path.c_str());
    }

    // Mostly ASCII lines of 20 to 100 bytes; every fourth line holds a
    // two-byte character, every tenth a three-byte one.
    std::string const& text(size_t bytes) { return get("text", bytes, &BenchFiles::writeText); }
    // Rows of five cells: numbers, words, a quoted cell with a comma.
    std::string const& csv(size_t bytes) { return get("csv", bytes, &BenchFiles::writeCsv); }

private:
    using Writer = std::string (*)(size_t);

    std::string const& get(char const* kind, size_t bytes, Writer writer)
    {
        // The key joins kind and size, so text and CSV files of one size stay distinct and
        // repeated requests reuse the path.
        std::string const key = std::string(kind) + std::to_string(bytes);
        auto it = made.find(key);
        if (it != made.end())
            return it->second;
        // TMPDIR is used only when it is set and non-empty; otherwise /tmp.
        char const* tmp = std::getenv("TMPDIR");
        std::string const path =
            std::string(tmp && *tmp ? tmp : "/tmp") + "/ziq_bench_" + std::to_string(getpid()) + "_" + key + ".txt";
        std::string const content = writer(bytes);
        FILE* f = std::fopen(path.c_str(), "wb");
        // If fopen fails, the path is still recorded and returned; the benchmark's open or load
        // then fails and skips with an error.
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        // std::map references survive later insertions, so callers may keep the returned reference
        // across further get calls.
        return made[key] = path;
    }

    static std::string writeText(size_t bytes)
    {
        std::mt19937 rng(777);
        std::string out;
        out.reserve(bytes + 128);
        // A line grows word by word until it passes a target 20 to 99 bytes past its start, and
        // the file stops once it reaches bytes, so both can overshoot by a word or a line.
        for (int line = 0; out.size() < bytes; ++line) {
            size_t const target = out.size() + 20 + rng() % 80;
            while (out.size() < target) {
                out += randomWord(rng);
                out += ' ';
            }
            if (line % 4 == 0)
                out += "caf\xC3\xA9";
            if (line % 10 == 0)
                out += " 5\xE2\x82\xAC";
            out += '\n';
        }
        return out;
    }

    static std::string writeCsv(size_t bytes)
    {
        std::mt19937 rng(4242);
        std::string out;
        out.reserve(bytes + 128);
        // One row per pass: a number from -50000 to 49999 with a fractional part, a word, a quoted
        // pair of words joined by a comma, a number below 1000, and two words.
        while (out.size() < bytes) {
            // Appends one piece at a time: g++ 12 warns falsely on chains of +.
            out += std::to_string(int(rng() % 100000) - 50000);
            out += '.';
            out += std::to_string(rng() % 100);
            out += ", ";
            out += randomWord(rng);
            out += ";\"";
            out += randomWord(rng);
            out += ", ";
            out += randomWord(rng);
            out += "\",";
            out += std::to_string(rng() % 1000);
            out += ',';
            out += randomWord(rng);
            out += ' ';
            out += randomWord(rng);
            out += '\n';
        }
        return out;
    }

    std::map<std::string, std::string> made;
};

BenchFiles& files()
{
    static BenchFiles f;
    return f;
}

void setBytes(benchmark::State& state)
{
    // Throughput counts the requested size per iteration, not the file's actual length, which runs
    // slightly over.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// ---------------------------------------------------------------- line reader

void ReadLines_ours(benchmark::State& state)
{
    CString const path(files().text(size_t(state.range(0))).c_str());
    for (auto _ : state) {
        CTextReaderLine reader;
        // A nonzero result from openFile, or from readLine below, is taken as failure.
        if (reader.openFile(path, CTextReaderLine::EncodingUTF8, 16384)) {
            state.SkipWithError("open failed");
            break;
        }
        CString line;
        long chars = 0;
        for (;;) {
            int terminator = 0;
            if (reader.readLine(line, terminator)) {
                state.SkipWithError("read failed");
                break;
            }
            chars += line.getLength();
            // A terminator of 0 is taken as the last line and ends the file loop.
            if (terminator == 0)
                break;
        }
        benchmark::DoNotOptimize(chars);
    }
    setBytes(state);
}

void ReadLines_base(benchmark::State& state)
{
    std::string const& path = files().text(size_t(state.range(0)));
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("open failed");
            break;
        }
        char* line = nullptr;
        size_t room = 0;
        long chars = 0;
        ssize_t n;
        // getline reuses and grows one buffer across lines, which is freed once after the file
        // ends; n counts the bytes read, newline included.
        while ((n = getline(&line, &room, f)) >= 0)
            chars += n;
        std::free(line);
        std::fclose(f);
        benchmark::DoNotOptimize(chars);
    }
    setBytes(state);
}

// ---------------------------------------------------------------- CSV load

using StdRow = std::vector<std::string>;
using StdTable = std::vector<StdRow>;

std::string trimmed(std::string const& s)
{
    // Only space, tab, newline and carriage return are trimmed.
    size_t a = 0;
    size_t b = s.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (a < b && space(s[a]))
        ++a;
    while (b > a && space(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// The table's reading rules over std types.
void parseStdLine(std::string const& text, StdTable& table)
{
    std::string const line = trimmed(text);
    // Blank lines and lines starting with # after trimming add no row.
    if (line.empty() || line[0] == '#')
        return;
    StdRow& row = table.emplace_back();
    std::string cell;
    bool quoting = false;
    // justClosed turns a doubled quote inside a quoted cell into one literal quote: "a""b" closes,
    // reopens at once and adds a quote, giving a"b.
    bool justClosed = false;
    for (char c : line) {
        if (c == '"') {
            if (quoting) {
                quoting = false;
                justClosed = true;
            } else {
                quoting = true;
                if (justClosed)
                    cell += '"';
                justClosed = false;
            }
            continue;
        }
        justClosed = false;
        if (quoting) {
            cell += c;
        } else if (c == ';' || c == ',') {
            row.push_back(trimmed(cell));
            cell.clear();
        } else if (c == '#') {
            break;
        } else {
            cell += c;
        }
    }
    // The last cell is always pushed, so k separators give k + 1 cells and a trailing separator
    // gives an empty last cell.
    row.push_back(trimmed(cell));
}

bool loadStdTable(std::string const& path, StdTable& table)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char* line = nullptr;
    size_t room = 0;
    ssize_t n;
    std::string text;
    while ((n = getline(&line, &room, f)) >= 0) {
        // The text is built from n bytes, so the newline that getline keeps is removed by trimmed
        // in parseStdLine.
        text.assign(line, size_t(n));
        parseStdLine(text, table);
    }
    std::free(line);
    std::fclose(f);
    return true;
}

void LoadCSV_ours(benchmark::State& state)
{
    CString const path(files().csv(size_t(state.range(0))).c_str());
    for (auto _ : state) {
        CCSVTable table;
        if (!table.loadFromFile(path)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(table.getRowCount());
    }
    setBytes(state);
}

void LoadCSV_base(benchmark::State& state)
{
    std::string const& path = files().csv(size_t(state.range(0)));
    for (auto _ : state) {
        StdTable table;
        if (!loadStdTable(path, table)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(table.size());
    }
    setBytes(state);
}

// ---------------------------------------------------------------- CSV sort

// Rows of four cells, the first a number with some repeats.
void fillRows(int rows, CCSVTable* ours, StdTable* base)
{
    std::mt19937 rng(99);
    for (int r = 0; r < rows; ++r) {
        // The first cell lies from 0 to rows/2, so keys repeat; 1000 rows share 501 values.
        std::string cells[4] = {std::to_string(int(rng() % (rows / 2 + 1))), randomWord(rng), randomWord(rng),
                                std::to_string(rng() % 1000)};
        // The suffix makes each key parse as a non-integer number.
        cells[0] += ".5";
        cells[2] += ' ';
        cells[2] += randomWord(rng);
        if (ours) {
            int const row = ours->addRow();
            for (int k = 0; k < 4; ++k)
                ours->addValue(row, k, CString(cells[k].c_str()));
        }
        if (base)
            base->push_back(StdRow(cells, cells + 4));
    }
}

// Each pass sorts by the first column, then by the fourth, so that every
// sort starts from an order unrelated to its key.
void SortCSV_ours(benchmark::State& state)
{
    CCSVTable table;
    fillRows(int(state.range(0)), &table, nullptr);
    for (auto _ : state) {
        table.sortBy(0, true);
        table.sortBy(3, true);
        benchmark::DoNotOptimize(table.getRowCount());
    }
}

// Keys read once, a stable sort of (key, row) records, rows moved into place.
void sortStdTable(StdTable& table, size_t column)
{
    std::vector<std::pair<double, int>> items;
    items.reserve(table.size());
    // Rows too short for the column, and text strtod cannot read, sort with key 0.0.
    for (size_t r = 0; r < table.size(); ++r)
        items.emplace_back(column < table[r].size() ? std::strtod(table[r][column].c_str(), nullptr) : 0.0, int(r));
    // The sort is stable, so rows with equal keys keep the order the previous sort left.
    std::stable_sort(items.begin(), items.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    StdTable sorted;
    sorted.reserve(table.size());
    // Rows are moved, not copied; the emptied originals go away with the swap.
    for (auto const& item : items)
        sorted.push_back(std::move(table[size_t(item.second)]));
    table.swap(sorted);
}

void SortCSV_base(benchmark::State& state)
{
    StdTable table;
    // The table persists across iterations, so each sort by column 0 starts from the order the
    // previous sort by column 3 left.
    fillRows(int(state.range(0)), nullptr, &table);
    for (auto _ : state) {
        sortStdTable(table, 0);
        sortStdTable(table, 3);
        benchmark::DoNotOptimize(table.size());
    }
}

} // namespace

// Sizes grow tenfold; reading reports bytes per second through setBytes.
BENCHMARK(ReadLines_ours)->Arg(500000)->Arg(5000000)->Arg(50000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadLines_base)->Arg(500000)->Arg(5000000)->Arg(50000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCSV_ours)->Arg(50000)->Arg(500000)->Arg(5000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCSV_base)->Arg(50000)->Arg(500000)->Arg(5000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortCSV_ours)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortCSV_base)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
