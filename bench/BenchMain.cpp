// Runs every benchmark, then prints each pair side by side: a benchmark named
// Name_ours and its baseline Name_base, at every argument they share, with
// the ratio ours / base and the growth from one argument to the next
// (about 10 for a linear cost when the arguments grow tenfold).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Scales the per-iteration adjusted real time from the run's unit to nanoseconds, so the two sides
// of a pair compare even when registered in different units; e.g. 12.5 in microseconds gives
// 12500, and nanoseconds fall through unscaled.
double toNanoseconds(benchmark::BenchmarkReporter::Run const& run)
{
    double const t = run.GetAdjustedRealTime();
    switch (run.time_unit) {
    case benchmark::kSecond:
        return t * 1e9;
    case benchmark::kMillisecond:
        return t * 1e6;
    case benchmark::kMicrosecond:
        return t * 1e3;
    default:
        return t;
    }
}

// One summary row; the median flags let a median aggregate replace a single run but never the
// reverse.
struct Side {
    double ours = 0;
    double base = 0;
    bool medianOurs = false;
    bool medianBase = false;
};

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        // The usual console table is printed first; the summary is gathered alongside it.
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            if (run.error_occurred)
                continue;
            bool const median = run.run_type == Run::RT_Aggregate;
            // Only the median aggregate is kept; every other aggregate row is skipped.
            if (median && run.aggregate_name != "median")
                continue;
            std::string fn = run.run_name.function_name;
            bool ours;
            if (endsWith(fn, "_ours"))
                ours = true;
            else if (endsWith(fn, "_base"))
                ours = false;
            else
                continue;
            // Drops the five-character suffix, e.g. CopyIntArray_ours gives the family
            // CopyIntArray, shared with its baseline.
            std::string const family = fn.substr(0, fn.size() - 5);
            std::string point = run.run_name.args;
            if (!run.run_name.threads.empty())
                point += (point.empty() ? "" : "/") + run.run_name.threads;
            // families keeps first-seen order for printing; the map only answers whether a family
            // was already seen.
            if (familyOrder.find(family) == familyOrder.end()) {
                familyOrder[family] = int(families.size());
                families.push_back(family);
            }
            auto& points = table[family];
            // A point joins the print order when either side first reports it, so rows follow the
            // order runs arrive.
            if (points.find(point) == points.end())
                order[family].push_back(point);
            Side& s = points[point];
            double const ns = toNanoseconds(run);
            // A median, when repetitions asked for one, wins over single runs.
            if (ours && (median || !s.medianOurs)) {
                s.ours = ns;
                s.medianOurs = median;
            } else if (!ours && (median || !s.medianBase)) {
                s.base = ns;
                s.medianBase = median;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-26s %-16s %14s %14s %9s %9s %9s\n", "pair (ours vs base)", "point", "ours ns", "base ns",
                    "ratio", "growth", "base gr.");
        for (std::string const& family : families) {
            double prevOurs = 0;
            double prevBase = 0;
            for (std::string const& point : order[family]) {
                Side const& s = table[family][point];
                char growth[32] = "-";
                char baseGrowth[32] = "-";
                // Growth needs positive values at this and the previous point; a side missing at
                // either prints a dash.
                if (prevOurs > 0 && s.ours > 0)
                    std::snprintf(growth, sizeof growth, "x%.1f", s.ours / prevOurs);
                if (prevBase > 0 && s.base > 0)
                    std::snprintf(baseGrowth, sizeof baseGrowth, "x%.1f", s.base / prevBase);
                // The ratio prints 0.00 when the baseline has no run at this point, as when only
                // ours runs at a size.
                std::printf("%-26s %-16s %14.0f %14.0f %9.2f %9s %9s\n", family.c_str(), point.c_str(), s.ours, s.base,
                            s.base > 0 ? s.ours / s.base : 0.0, growth, baseGrowth);
                // A missing side stores 0 here, so the next row's growth for that side is a dash
                // too.
                prevOurs = s.ours;
                prevBase = s.base;
            }
        }
        std::fflush(stdout);
    }

private:
    static bool endsWith(std::string const& s, char const* tail)
    {
        std::string const t(tail);
        return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
    }

    std::vector<std::string> families;
    std::map<std::string, int> familyOrder;
    std::map<std::string, std::map<std::string, Side>> table;
    std::map<std::string, std::vector<std::string>> order;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Any flag that Initialize did not consume ends the program with status 1 before anything
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
