// Searching and replacing in long texts: loops over every match, ours
// against std::string at n, 10n and 100n characters.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "Core/Text/CString.h"

using ziq::CString;

namespace {

// Lower-case words and spaces with `mark` every `spacing` characters or so.
std::string makeText(size_t n, std::string const& mark, size_t spacing)
{
    // The fixed seed gives the same text to ours and base at each size, so both count the same
    // matches.
    std::mt19937 rng(12345);
    // There are 27 outcomes: value 26 becomes a space and the rest are letters.
    std::uniform_int_distribution<int> letter(0, 26);
    std::string s;
    s.reserve(n);
    // The first mark comes at spacing/2 and later gaps run from spacing/2 to spacing/2 + spacing -
    // 1; for 1000 that is 500 to 1499, about one mark per 1000 characters.
    size_t nextMark = spacing / 2;
    while (s.size() < n) {
        if (s.size() >= nextMark) {
            s += mark;
            nextMark += spacing / 2 + rng() % spacing;
            continue;
        }
        int const c = letter(rng);
        s += c == 26 ? ' ' : char('a' + c);
    }
    // Cutting the text to exactly n can truncate a mark that started near the end.
    s.resize(n);
    return s;
}

constexpr char Needle[] = "needle";

void FindLoop_ours(benchmark::State& state)
{
    CString const s(makeText(size_t(state.range(0)), Needle, 1000).c_str());
    for (auto _ : state) {
        int found = 0;
        // Resuming at p + 1 would count overlapping matches, but "needle" has no prefix equal to
        // its suffix, so each occurrence counts once.
        for (int p = s.find(Needle, 0); p >= 0; p = s.find(Needle, p + 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
}

void FindLoop_base(benchmark::State& state)
{
    std::string const s = makeText(size_t(state.range(0)), Needle, 1000);
    for (auto _ : state) {
        int found = 0;
        for (size_t p = s.find(Needle, 0); p != std::string::npos; p = s.find(Needle, p + 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
}

void FindCharLoop_ours(benchmark::State& state)
{
    // A comma every 100 characters or so gives about 10,000 matches at 1,000,000 characters.
    CString const s(makeText(size_t(state.range(0)), ",", 100).c_str());
    for (auto _ : state) {
        int found = 0;
        for (int p = s.findChar(',', 0); p >= 0; p = s.findChar(',', p + 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
}

void FindCharLoop_base(benchmark::State& state)
{
    std::string const s = makeText(size_t(state.range(0)), ",", 100);
    for (auto _ : state) {
        int found = 0;
        for (size_t p = s.find(',', 0); p != std::string::npos; p = s.find(',', p + 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
}

// Backwards from the end over every match.
void RFindCharLoop_ours(benchmark::State& state)
{
    CString const s(makeText(size_t(state.range(0)), ",", 100).c_str());
    for (auto _ : state) {
        int found = 0;
        // The loop stops at p > 0, so a match at index 0 would not be counted, the same rule the
        // base loop uses; the first mark falls at spacing/2, so index 0 never holds one.
        for (int p = s.rfindChar(',', -1); p > 0; p = s.rfindChar(',', p - 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
}

void RFindCharLoop_base(benchmark::State& state)
{
    std::string const s = makeText(size_t(state.range(0)), ",", 100);
    for (auto _ : state) {
        int found = 0;
        // The npos test is needed because p > 0 alone would accept npos and go on searching.
        for (size_t p = s.rfind(','); p != std::string::npos && p > 0; p = s.rfind(',', p - 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
}

void RFindLoop_ours(benchmark::State& state)
{
    CString const s(makeText(size_t(state.range(0)), Needle, 1000).c_str());
    CString const needle(Needle);
    for (auto _ : state) {
        int found = 0;
        for (int p = s.rfind(needle, -1); p > 0; p = s.rfind(needle, p - 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
}

void RFindLoop_base(benchmark::State& state)
{
    std::string const s = makeText(size_t(state.range(0)), Needle, 1000);
    for (auto _ : state) {
        int found = 0;
        for (size_t p = s.rfind(Needle); p != std::string::npos && p > 0; p = s.rfind(Needle, p - 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
}

// Every "needle" becomes "pin"; the copy of the source is part of both.
void ReplaceAll_ours(benchmark::State& state)
{
    CString const s(makeText(size_t(state.range(0)), Needle, 200).c_str());
    for (auto _ : state) {
        // replace changes t, so the source is copied afresh on every pass.
        CString t(s);
        t.replace(Needle, "pin");
        benchmark::DoNotOptimize(t.getData8());
    }
}

void ReplaceAll_base(benchmark::State& state)
{
    std::string const s = makeText(size_t(state.range(0)), Needle, 200);
    std::string const from(Needle);
    std::string const to("pin");
    for (auto _ : state) {
        std::string t(s);
        std::string out;
        out.reserve(t.size());
        size_t copied = 0;
        // Resuming at p + from.size() skips the matched text, so matches are replaced left to
        // right without overlap.
        for (size_t p = t.find(from); p != std::string::npos; p = t.find(from, p + from.size())) {
            out.append(t, copied, p - copied);
            out += to;
            copied = p + from.size();
        }
        // This copies whatever follows the last match, or the whole text when there is none.
        out.append(t, copied, std::string::npos);
        t.swap(out);
        benchmark::DoNotOptimize(t.data());
    }
}

} // namespace

// This is a shared registration suffix: three sizes, each ten times the last.
#define ZIQ_SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)
BENCHMARK(FindLoop_ours) ZIQ_SIZES;
BENCHMARK(FindLoop_base) ZIQ_SIZES;
BENCHMARK(FindCharLoop_ours) ZIQ_SIZES;
BENCHMARK(FindCharLoop_base) ZIQ_SIZES;
BENCHMARK(RFindCharLoop_ours) ZIQ_SIZES;
BENCHMARK(RFindCharLoop_base) ZIQ_SIZES;
BENCHMARK(RFindLoop_ours) ZIQ_SIZES;
BENCHMARK(RFindLoop_base) ZIQ_SIZES;
BENCHMARK(ReplaceAll_ours) ZIQ_SIZES;
BENCHMARK(ReplaceAll_base) ZIQ_SIZES;
