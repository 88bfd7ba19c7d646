// A control surface's current layer written to and read from CSV files: the
// file dialogs through the scripted chooser, both table formats, the rows an
// import takes, the undo step, the export's rows and quoting, a failed
// export leaving the old file, and handles without a parameter bridge.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ControlSurfaceCSVPlain.h"
#include "ControlSurfaceEditSupport.h"
#include "Core/FileTestSupport.h"
#include "Platform/CPlatFileChooser.h"
#include "UI/Controls/Surface/CPointData.h"
#include "UI/Views/CViewCommand.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CsvLines = std::vector<std::string>;

// Filter names as a value list gives them, some needing quotes in a file.
class CsvNamesConverter : public CNumConverter {
public:
    static constexpr char const* Tag = "test:cvt-csv-names";
    static ziq::CObject* create() { return new CsvNamesConverter; }
    static constexpr char const* Names[] = {"Off", "a,b", "say \"hi\"", "Peaking", "#4", "Notch", "x;y"};

    double convertStringToReal(CAudioParamInfo const& info, int k, CString const& text, bool* success) const override
    {
        for (int i = 0; i < 7; ++i) {
            if (text == CString(Names[i])) {
                if (success)
                    *success = true;
                return i;
            }
        }
        return CNumConverter::convertStringToReal(info, k, text, success);
    }
    CString convertRealToString(CAudioParamInfo const& info, int k, double real, CAudioParamData const* data,
                                int form) const override
    {
        long const i = std::lround(real);
        if (i >= 0 && i < 7)
            return CString(Names[i]);
        return CNumConverter::convertRealToString(info, k, real, data, form);
    }
};

// One bridged handle of the layer: slot, element values (sub-values one
// after another), element size, maximum, defaults, converter.
struct CsvParam {
    std::string slot;
    std::vector<double> values;
    int size = 1;
    double max = 20000.0;
    std::vector<double> defaults = {0.0};
    char const* converter = "num";
};

std::vector<CsvParam> csvXYLayer(std::vector<double> xy, double maxCount = 10.0)
{
    int const count = int(xy.size() / 2);
    return {{"ui-param-xy", xy, 2, 20000.0, {0.0, 0.0}}, {"ui-param-count", {double(count)}, 1, maxCount}};
}

std::vector<CsvParam> csvColumnsLayer(std::vector<std::vector<double>> const& points)
{
    std::vector<CsvParam> params = {{"ui-param-x", {}},
                                    {"ui-param-y", {}, 1, 100.0},
                                    {"ui-param-bw", {}, 1, 10.0},
                                    {"ui-param-dyn", {}, 1, 1.0, {0.25}},
                                    {"ui-param-filter-mode", {}, 1, 6.0, {0.0}, "names"},
                                    {"ui-param-count", {double(points.size())}, 1, 10.0}};
    for (auto const& p : points)
        for (size_t c = 0; c < 5; ++c)
            params[c].values.push_back(p[c]);
    return params;
}

class ControlSurfaceCSVTest : public ControlSurfaceEditFixture {
protected:
    void SetUp() override
    {
        ControlSurfaceEditFixture::SetUp();
        ensureClass(CViewCommand::Tag, &CViewCommand::create, &CObject::registerHandlers);
        ensureClass(CsvNamesConverter::Tag, &CsvNamesConverter::create, &CObject::registerHandlers);
        build(shared->findObject(".audio.paramcvt"), "names", CsvNamesConverter::Tag);
        CPlatFileChooser::attachBackend(&chooser);
    }
    void TearDown() override
    {
        do
            drainLoop();
        while (chooser.answerNext(CPlatFileChooser::CAnswer{}));
        CPlatFileChooser::attachBackend(nullptr);
        ControlSurfaceEditFixture::TearDown();
    }

    // A surface of one editable layer on the ranges "rx" and "ry" (unless
    // `ranges` is false), whose error commands write their name into the
    // surface's "seen".
    CControlSurface* surface(int format, std::vector<CsvParam> const& params, std::string const& tag,
                             bool ranges = true, std::vector<CSParamSpec> extra = {})
    {
        // Each surface is named after its tag, so the cases of one test never share objects. The
        // "csv-table-format" value picks the table: 1 reads and writes x/y pairs and 2 reads and
        // writes columns, while 0 and 3 make load and save do nothing.
        CControlSurface* cs = makeSurface(("cs_" + tag).c_str(), {{"csv-table-format", std::to_string(format)}});
        for (char const* name : {"rx", "ry"}) {
            // Both ranges run from their default minimum to 1. The export needs both to be bound,
            // as the Export case without ranges shows.
            CObject* r = add(cs, name, CMinMax::Tag);
            EXPECT_EQ(r->setAttribute("max", "1", false), 0);
            EXPECT_EQ(r->init(), 0);
            EXPECT_EQ(r->initAttrs(), 0);
            EXPECT_EQ(r->initChilds(), 0);
        }
        // Each error event gets a command that writes the event's own name into the surface's
        // "seen" attribute, so a test can tell which error ran.
        for (char const* event : {"error-csv-load", "error-csv-save"}) {
            CObject* c = add(cs, event, CViewCommand::Tag);
            EXPECT_EQ(c->setAttribute("on-event", event, false), 0);
            EXPECT_EQ(c->setAttribute("set-attr", "seen", false), 0);
            EXPECT_EQ(c->setAttribute("set-attr-value", event, false), 0);
            EXPECT_EQ(c->init(), 0);
            EXPECT_EQ(c->initAttrs(), 0);
            EXPECT_EQ(c->initChilds(), 0);
        }
        // The extra, unbridged specs come first, and a spec is then added for each bridged handle.
        std::vector<CSParamSpec> specs = extra;
        for (auto const& p : params) {
            // substr(9) drops the nine characters of "ui-param-", so "ui-param-filter-mode" with
            // tag "t" becomes the bridge "filter-mode_t" on parameter "plugin.filter-mode_t".
            std::string const name = p.slot.substr(9) + "_" + tag;
            std::string const param = "plugin." + name;
            CParamBridge* b = makeBridge(name.c_str(), param.c_str());
            // The parameter is described with range 0 .. max, one default per sub-value, the
            // element size, the converter and the initial values.
            describe(b, paramControllerInfo(param.c_str(), 0.0, p.max, p.defaults, p.size, p.converter), {p.values});
            bridges.push_back(b);
            specs.push_back({p.slot, {{"bridge", "ui." + name}}});
        }
        CSPairs attrs{{"is-editable", "true"}};
        if (ranges) {
            attrs.push_back({"min-max-x", "^rx"});
            attrs.push_back({"min-max-y", "^ry"});
        }
        makeLayer(cs, "l", attrs, specs);
        // Discards the requests sent while the surface was built, so that steps() later sees only
        // what the load sent.
        sent();
        return cs;
    }

    // Stays empty until one of the error commands has run.
    static std::string seen(CObject* cs) { return narrow(cs->getStringAttribute("seen")); }

    // The file in the scratch folder, or in `folder` when given.
    long perform(CControlSurface* cs, char const* event, std::string const& file, std::string folder = "")
    {
        CAttributeMap m;
        // The default folder ends in a slash, like the "/dev/" a test passes in.
        std::string const path = folder.empty() ? dir.root() + "/" : folder;
        m[CString("path")] = CString::fromUTF8(path.c_str());
        m[CString("filename")] = CString::fromUTF8(file.c_str());
        // Returns the event's own result. A file that cannot be read or written is reported
        // through the error commands, not through this value.
        return cs->runEvent(event, m);
    }
    // Every load rewrites "in.csv" in the scratch folder before performing it.
    long load(CControlSurface* cs, std::string const& content)
    {
        writeFile(dir.path("in.csv"), content);
        return perform(cs, "perform-csv-load", "in.csv");
    }

    // Real values of sub-value `sub` of the bridge "<slot>_<tag>" in group
    // 0, four decimals each.
    std::string real(char const* slot, std::string const& tag, int sub = 0)
    {
        // Joins the values with single spaces, so the values 20 and 1000 give "20.0000 1000.0000".
        std::string out;
        for (double v : values((std::string(slot) + "_" + tag).c_str(), 0, sub))
            out += (out.empty() ? "" : " ") + narrow(CString::ftos(v, 4));
        return out;
    }

    // The requests since the last call: value changes as "<slot> g<group>
    // <first>+<count>", each followed by " @" when sent under the record
    // that was then submitted, and the submitted records' titles.
    CsvLines steps()
    {
        // Each sent line begins with its kind, a listener id and an undo id. A change's undo id is
        // matched against the id carried by a later submit line.
        CsvLines out;
        std::vector<std::pair<std::string, int>> changed;
        for (auto const& line : sent()) {
            std::istringstream in(line);
            std::string what;
            int listener = 0, undo = 0;
            in >> what >> listener >> undo;
            if (what == "change-param") {
                // Skips the 13 characters of "change-param " and then keeps the text from the
                // group ("g0 ...") up to the " r" that follows the range.
                std::string const rest = line.substr(13);
                std::string const change = rest.substr(rest.find(" g") + 1);
                changed.push_back({nameOf(listener) + " " + change.substr(0, change.find(" r")), undo});
            } else if (what == "submit-undo-data") {
                // A change gets " @" only when its undo id equals the id of the record being
                // submitted.
                for (auto const& [text, id] : changed)
                    out.push_back(text + (id == listener ? " @" : ""));
                changed.clear();
                out.push_back("submit " + line.substr(line.find('\'')));
            }
        }
        // Changes that no submit followed are listed last, without a marker.
        for (auto const& [text, id] : changed)
            out.push_back(text);
        return out;
    }

    // Scratch folder for every file the tests read or write. The chooser below answers the dialogs
    // with scripted paths.
    TempDir dir;
    CPlatScriptedFileChooser chooser;
};

} // namespace

TEST_F(ControlSurfaceCSVTest, DialogsAskForCSVFilesAndTheirAnswerIsPerformed)
{
    // A format 1 surface with no points. The dialog's answer is a file holding one row.
    CControlSurface* cs = surface(1, csvXYLayer({}), "dlg");
    writeFile(dir.path("chosen.csv"), "1000,5\r\n");
    chooser.scriptPath(dir.path("chosen.csv"));
    EXPECT_EQ(cs->runEvent("csv-load"), 0);
    settle();
    ASSERT_EQ(chooser.getRequests().size(), 1u);
    EXPECT_FALSE(chooser.getRequests()[0].isSave);
    EXPECT_EQ(chooser.getRequests()[0].extensions, (std::vector<std::string>{"csv"}));
    // The import adds the end points 20 and 20000 with y 0 around the single row at 1000.
    EXPECT_EQ(real("xy", "dlg"), "20.0000 1000.0000 20000.0000");

    // The save answer has no extension, and the file appears as "saved.csv".
    chooser.scriptPath(dir.path("saved"));
    EXPECT_EQ(cs->runEvent("csv-save"), 0);
    settle();
    ASSERT_EQ(chooser.getRequests().size(), 2u);
    EXPECT_TRUE(chooser.getRequests()[1].isSave);
    // Exported rows are sorted by x, use two decimals and end in CRLF.
    EXPECT_EQ(readFile(dir.path("saved.csv")), "20.00,0.00\r\n1000.00,5.00\r\n20000.00,0.00\r\n");
}

TEST_F(ControlSurfaceCSVTest, ImportXYPairs)
{
    // Taken together, the cases show the rules for format 1: x must lie within 20 .. 20000, with
    // 19.991 kept and 19.99 and 20000.01 dropped. Rows within 0.01 of each other in x collapse
    // into one. Rows without a y are ignored. The ends 20 and 20000 are added with y 0 unless a
    // row already serves as one of them.
    struct Case {
        char const* what;
        std::string file;
        std::string x;
        std::string y;
    } const cases[] = {
        {"an empty file gets both end points", "", "20.0000 20000.0000", "0.0000 0.0000"},
        {"no qualifying row: still only the ends", "abc,1\n500\n19.99,1\n20000.01,2\n", "20.0000 20000.0000",
         "0.0000 0.0000"},
        {"20.005 counts as the low end", "20.005,1\r\n1000,2\r\n", "20.0050 1000.0000 20000.0000",
         "1.0000 2.0000 0.0000"},
        {"x within 0.01: the later row in sorted order stays", "100.005,1\n100,2\n", "20.0000 100.0050 20000.0000",
         "0.0000 1.0000 0.0000"},
        {"a lone 20 without its y is no end point", "20\n1000,1\n", "20.0000 1000.0000 20000.0000",
         "0.0000 1.0000 0.0000"},
        {"19.991 is inside and near enough to be the low end", "19.991,3\n", "19.9910 20000.0000", "3.0000 0.0000"},
        {"comments, quotes, semicolons and blanks", "# points\n\n  \"1000\" ; \"7\" # tail\n2000,8,extra\n",
         "20.0000 1000.0000 2000.0000 20000.0000", "0.0000 7.0000 8.0000 0.0000"},
        {"rows sorted by x", "5000,1\n300,2\n", "20.0000 300.0000 5000.0000 20000.0000", "0.0000 2.0000 1.0000 0.0000"},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const tag = "f1c" + std::to_string(n++);
        // Each case starts from three points at 500, 600 and 700 with y 9, and the load replaces
        // all of them.
        CControlSurface* cs = surface(1, csvXYLayer({500, 9, 600, 9, 700, 9}), tag);
        EXPECT_EQ(load(cs, c.file), 0);
        EXPECT_EQ(real("xy", tag, 0), c.x);
        EXPECT_EQ(real("xy", tag, 1), c.y);
        // The point count is one more than the spaces in the expected x list, so "20.0000
        // 20000.0000" gives 2.
        int const points = int(std::count(c.x.begin(), c.x.end(), ' ')) + 1;
        EXPECT_EQ(real("count", tag), narrow(CString::ftos(points, 4)));
        EXPECT_EQ(cs->layers[0].pointCount, points);
        // The count and the points in one undo step, named with the group.
        EXPECT_EQ(steps(), (CsvLines{"count g0 0+1 @", "xy g0 0+" + std::to_string(points) + " @",
                                     "submit 'CSV file load (1)'"}));
        // No case, not even the empty or unusable file, runs the error command.
        EXPECT_EQ(seen(cs), "");
    }
}

TEST_F(ControlSurfaceCSVTest, ImportColumns)
{
    // The cases show the rules for format 2. A row needs at least three valid cells. A missing
    // fourth cell gives the 0.25 default and a bad one gives 0. A missing fifth cell gives
    // "Peaking", which the converter turns into 3. No end points are added and close x values are
    // kept.
    struct Case {
        char const* what;
        std::string file;
        std::vector<std::string> columns; // x, y, bw, dyn, filter mode
    } const cases[] = {
        {"three numbers: the dynamics default and Peaking",
         "1000,3,2\n",
         {"1000.0000", "3.0000", "2.0000", "0.2500", "3.0000"}},
        {"a bad second cell drops the row",
         "1000,abc,2\n2000,4,1\n",
         {"2000.0000", "4.0000", "1.0000", "0.2500", "3.0000"}},
        {"a bad fourth cell gives dynamics 0", "1000,3,2,xyz\n", {"1000.0000", "3.0000", "2.0000", "0.0000", "3.0000"}},
        {"all five cells, the name through the converter",
         "1000,3,2,0.5,Notch\n",
         {"1000.0000", "3.0000", "2.0000", "0.5000", "5.0000"}},
        {"no duplicate removal, no end points",
         "1000,1,1\n1000.005,2,2\n",
         {"1000.0000 1000.0050", "1.0000 2.0000", "1.0000 2.0000", "0.2500 0.2500", "3.0000 3.0000"}},
        {"only two cells", "1000,3\n", {"", "", "", "", ""}},
    };
    int n = 0;
    char const* const slots[] = {"x", "y", "bw", "dyn", "filter-mode"};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const tag = "f2c" + std::to_string(n++);
        // Each case starts from one point at x 300 with every other column 1.
        CControlSurface* cs = surface(2, csvColumnsLayer({{300, 1, 1, 1, 1}}), tag);
        EXPECT_EQ(load(cs, c.file), 0);
        // A row that is dropped leaves every column empty, which shows the old point was removed
        // too.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(real(slots[k], tag), c.columns[k]) << slots[k];
    }
}

TEST_F(ControlSurfaceCSVTest, EmptyColumnsFileClearsTheLayerInOneStep)
{
    // Format 2 with two points, cleared by an empty file.
    CControlSurface* cs = surface(2, csvColumnsLayer({{300, 1, 1, 1, 1}, {600, 2, 2, 0, 5}}), "clear");
    EXPECT_EQ(cs->layers[0].pointCount, 2);
    EXPECT_EQ(load(cs, ""), 0);
    EXPECT_EQ(cs->layers[0].pointCount, 0);
    // The count goes to 0, and each of the five columns is written with zero elements, all inside
    // one undo record.
    EXPECT_EQ(steps(), (CsvLines{"count g0 0+1 @", "x g0 0+0 @", "y g0 0+0 @", "bw g0 0+0 @", "dyn g0 0+0 @",
                                 "filter-mode g0 0+0 @", "submit 'CSV file load (1)'"}));
}

TEST_F(ControlSurfaceCSVTest, ImportStopsAtWhatTheCountHolds)
{
    // A count maximum of 3 caps the import at three points.
    CControlSurface* cs = surface(1, csvXYLayer({}, 3.0), "cap");
    EXPECT_EQ(load(cs, "1000,1\n2000,2\n3000,3\n"), 0);
    // The low end at 20 takes one of the three slots, so 3000 and the high end at 20000 never
    // arrive.
    EXPECT_EQ(real("xy", "cap"), "20.0000 1000.0000 2000.0000");
    EXPECT_EQ(cs->layers[0].pointCount, 3);
}

// A file larger than any layer can use is refused before it is read: the
// error command runs and the layer keeps its points. One at the limit reads.
TEST_F(ControlSurfaceCSVTest, ImportRefusesAFileLargerThanAnyLayerCanUse)
{
    using CPointData = CControlSurfaceEvents::CPointData;
    // The limit is 524288 bytes.
    EXPECT_EQ(CPointData::MaxFileBytes, 4096 * 128);
    std::string const row = "1000,1\n";
    // The row (7 bytes), a "#" comment of dots and its newline make exactly MaxFileBytes: 7 + 1 +
    // (MaxFileBytes - 9) + 1.
    std::string const atLimit = row + "#" + std::string(CPointData::MaxFileBytes - row.size() - 2, '.') + "\n";
    ASSERT_EQ(atLimit.size(), size_t(CPointData::MaxFileBytes));
    CControlSurface* cs = surface(1, csvXYLayer({500, 9}), "big");
    // Each file is one byte over the limit: one has a trailing "2", the other a leading 7-byte row
    // in place of nothing.
    for (std::string const& file : {atLimit + "2", "2000,2\n" + atLimit}) {
        ASSERT_EQ(cs->setAttribute("seen", "", true), 0);
        EXPECT_EQ(load(cs, file), 0);
        EXPECT_EQ(seen(cs), "error-csv-load");
        EXPECT_EQ(real("xy", "big"), "500.0000");
        EXPECT_EQ(cs->layers[0].pointCount, 1);
        // A refused file sends no change and no undo record.
        EXPECT_EQ(steps(), CsvLines{});
    }
    ASSERT_EQ(cs->setAttribute("seen", "", true), 0);
    // At exactly the limit the file reads, and its comment row is ignored.
    EXPECT_EQ(load(cs, atLimit), 0);
    EXPECT_EQ(seen(cs), "");
    EXPECT_EQ(real("xy", "big"), "20.0000 1000.0000 20000.0000");
}

TEST_F(ControlSurfaceCSVTest, ImportFailuresAndFormatsOff)
{
    CControlSurface* cs = surface(1, csvXYLayer({500, 9}), "fail");
    // A missing file runs the load error command and leaves the point and the undo history
    // untouched.
    EXPECT_EQ(perform(cs, "perform-csv-load", "missing.csv"), 0);
    EXPECT_EQ(seen(cs), "error-csv-load");
    EXPECT_EQ(real("xy", "fail"), "500.0000");
    EXPECT_EQ(steps(), CsvLines{});

    // Formats 0 and 3 neither load nor save, and they run no error command either.
    for (int format : {0, 3}) {
        std::string const tag = "off" + std::to_string(format);
        CControlSurface* off = surface(format, csvXYLayer({500, 9}), tag);
        EXPECT_EQ(load(off, "1000,1\n"), 0);
        EXPECT_EQ(perform(off, "perform-csv-save", "off.csv"), 0);
        EXPECT_EQ(real("xy", tag), "500.0000");
        EXPECT_FALSE(std::filesystem::exists(dir.path("off.csv")));
        EXPECT_EQ(seen(off), "");
    }
}

TEST_F(ControlSurfaceCSVTest, Export)
{
    // The cases show the export rules. No points give a zero-byte file. Rows are sorted by x. A
    // missing x/y handle gives an empty line per counted point. An unbound column leaves its cell
    // empty. Cells holding , ; " or # are quoted, with inner quotes doubled. Without both ranges
    // no file is created.
    struct Case {
        char const* what;
        int format;
        std::vector<CsvParam> params;
        bool ranges;
        std::string file; // "-" for no file
    } const cases[] = {
        {"no points: zero bytes", 1, csvXYLayer({}), true, ""},
        {"rows sorted by x", 1, csvXYLayer({1000, 5, 20, 1, 300, 2}), true,
         "20.00,1.00\r\n300.00,2.00\r\n1000.00,5.00\r\n"},
        {"without the x/y handle one empty line per point", 1, {{"ui-param-count", {2}, 1, 10.0}}, true, "\r\n\r\n"},
        {"columns: an unbound one stays empty",
         2,
         {{"ui-param-x", {1000}}, {"ui-param-bw", {2}, 1, 10.0}, {"ui-param-count", {1}, 1, 10.0}},
         true,
         "1000.00,,2.00\r\n"},
        {"cells with , ; \" and # quoted", 2,
         csvColumnsLayer({{100, 1, 1, 0, 1}, {200, 2, 2, 0, 2}, {300, 3, 3, 0, 4}, {400, 4, 4, 0, 6}}), true,
         "100.00,1.00,1.00,0.00,\"a,b\"\r\n200.00,2.00,2.00,0.00,\"say \"\"hi\"\"\"\r\n"
         "300.00,3.00,3.00,0.00,\"#4\"\r\n400.00,4.00,4.00,0.00,\"x;y\"\r\n"},
        {"without both ranges nothing is written", 1, csvXYLayer({1000, 5}), false, "-"},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const tag = "ex" + std::to_string(n++);
        CControlSurface* cs = surface(c.format, c.params, tag, c.ranges);
        // Each case writes its own file, so a file left behind by one case cannot satisfy another.
        std::string const file = tag + ".csv";
        EXPECT_EQ(perform(cs, "perform-csv-save", file), 0);
        if (c.file == "-")
            EXPECT_FALSE(std::filesystem::exists(dir.path(file)));
        else
            EXPECT_EQ(readFile(dir.path(file)), c.file);
        EXPECT_EQ(seen(cs), "");
    }
}

TEST_F(ControlSurfaceCSVTest, WrittenAndReadBackGivesTheSamePoints)
{
    // The ends are already in the table, so reading it back adds no extra points. 123.45 survives
    // the two-decimal export exactly.
    CControlSurface* a = surface(1, csvXYLayer({20, 0, 123.45, 6.5, 20000, 0}), "rt1a");
    EXPECT_EQ(perform(a, "perform-csv-save", "rt1.csv"), 0);
    CControlSurface* b = surface(1, csvXYLayer({}), "rt1b");
    EXPECT_EQ(perform(b, "perform-csv-load", "rt1.csv"), 0);
    EXPECT_EQ(real("xy", "rt1b", 0), real("xy", "rt1a", 0));
    EXPECT_EQ(real("xy", "rt1b", 1), real("xy", "rt1a", 1));

    // Filter indices 1, 2 and 6 are written as the quoted names "a,b", "say \"hi\"" and "x;y", and
    // they come back through the converter.
    std::vector<std::vector<double>> const points = {{100, 1, 1, 0.5, 1}, {200, 2, 2, 0.25, 2}, {300, 3, 3, 0, 6}};
    CControlSurface* c = surface(2, csvColumnsLayer(points), "rt2a");
    EXPECT_EQ(perform(c, "perform-csv-save", "rt2.csv"), 0);
    CControlSurface* d = surface(2, csvColumnsLayer({}), "rt2b");
    EXPECT_EQ(perform(d, "perform-csv-load", "rt2.csv"), 0);
    for (char const* slot : {"x", "y", "bw", "dyn", "filter-mode"})
        EXPECT_EQ(real(slot, "rt2b"), real(slot, "rt2a")) << slot;
}

TEST_F(ControlSurfaceCSVTest, FailedExportRunsItsCommandAndKeepsTheOldFile)
{
    CControlSurface* cs = surface(1, csvXYLayer({1000, 5, 2000, 6}), "full");
    // A file named "full" cannot be created in "/dev/", so the save error command runs.
    EXPECT_EQ(perform(cs, "perform-csv-save", "full", "/dev/"), 0);
    EXPECT_EQ(seen(cs), "error-csv-save");

    // A file size limit stops the write midway, as a full disk would; the
    // child reports what the surface ran.
    writeFile(dir.path("points.csv"), "old");
    ASSERT_EQ(cs->setAttribute("seen", "", true), 0);
    // The file size limit is set in a forked child so that it never applies to the test process
    // itself.
    pid_t const child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // If the child hangs, the alarm ends it by a signal, and the WIFEXITED check then fails.
        alarm(20);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // Eight bytes is less than the 28 bytes of the two rows to be written.
        struct rlimit limit = {8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        long const err = perform(cs, "perform-csv-save", "points.csv");
        // _exit leaves the child without running exit handlers. Its status carries whether the
        // surface reported the failure through its command.
        _exit(err == 0 && seen(cs) == "error-csv-save" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(dir.path("points.csv")), "old");
    // The folder holds nothing but the old file, so the failed export left no other file behind.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"points.csv"}));

    // The same export without the limit replaces it.
    EXPECT_EQ(perform(cs, "perform-csv-save", "points.csv"), 0);
    EXPECT_EQ(readFile(dir.path("points.csv")), "1000.00,5.00\r\n2000.00,6.00\r\n");
}

TEST_F(ControlSurfaceCSVTest, HandlesWithoutBridgeUseTheirOwnText)
{
    // y on a simple value 0 .. 50, bandwidth on a shared attribute.
    dragPrecision();
    // Neither handle has a bridge, so both take their text and values from their own attributes.
    std::vector<CSParamSpec> extra = {{"ui-param-y",
                                       {{"is-simple-attr", "true"},
                                        {"shared-attribute-value", "7.5"},
                                        {"simple-min-value", "0"},
                                        {"simple-max-value", "50"}}},
                                      {"ui-param-bw", dragPrecisionAttrs()}};
    std::vector<CsvParam> params = {{"ui-param-x", {1000}}, {"ui-param-count", {1}, 1, 10.0}};
    CControlSurface* cs = surface(2, params, "text", true, extra);
    settle();
    CUIParam* y = cs->layers[0].uiParamY;
    CUIParam* bw = cs->layers[0].uiParamBW;
    ASSERT_TRUE(y && bw);

    EXPECT_EQ(perform(cs, "perform-csv-save", "text.csv"), 0);
    // Handles without a bridge write their own text instead of the two-decimal form used for
    // bridged values.
    EXPECT_EQ(readFile(dir.path("text.csv")), "1000.00,7.5,0.8\r\n");

    // The row sets x through its bridge and y and bw through their handles.
    EXPECT_EQ(load(cs, "2000,99,0.25\n"), 0);
    settle();
    EXPECT_EQ(real("x", "text"), "2000.0000");
    EXPECT_EQ(narrow(y->getSimpleValue()), "50.0000"); // clamped to its range
    EXPECT_EQ(narrow(bw->getSimpleValue()), "0.2500");
}

// The records of the import, read with the scan that stops at the first
// farther point and the stop at the capacity, agree with the plain scan
// over every record and the cut after the last row, over random sorted
// tables of close neighbours, bad cells and both formats.
TEST(ControlSurfaceCSVRecords, ReadRecordsAgreesWithThePlainScan)
{
    using CPointData = CControlSurfaceEvents::CPointData;
    // A fixed seed makes every round the same on each run.
    std::mt19937 rng(25112);
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        int const format = 1 + pick(2);
        CCSVTable table;
        int const rows = pick(150);
        // The walk starts between 15 and 16, below the low end, so early rows are dropped.
        double x = 15.0 + pick(1000) * 0.001;
        for (int r = 0; r < rows; ++r) {
            int const row = table.addRow();
            // Mostly close neighbours, so that runs of points replace each
            // other; now and then a jump, and back to the low end.
            int const step = pick(8);
            // A step of 0 jumps ahead by up to 499.9, a step of 1 repeats x, and any other step
            // moves it by under 0.03, so that neighbours often fall within 0.01.
            x += step == 0 ? pick(5000) * 0.1 : step == 1 ? 0.0 : pick(30) * 0.001;
            // Past 20010 the walk wraps back near the low end.
            if (x > 20010.0)
                x = 15.0 + pick(100) * 0.1;
            CString cell;
            // The first cell is sometimes unreadable, empty, overflowing or exactly one of the
            // ends. Most often it is x written with 2 to 5 decimals.
            switch (pick(14)) {
            case 0:
                cell = "abc";
                break;
            case 1:
                break;
            case 2:
                cell = "1e999";
                break;
            case 3:
                cell = pick(2) ? "20.0" : "20000.0";
                break;
            default:
                cell = CString::ftos(x, 2 + pick(4));
                break;
            }
            table.addValue(row, 0, cell);
            // Up to five further cells follow, each one "x" one time in six.
            int const more = pick(6);
            for (int c = 1; c <= more; ++c)
                table.addValue(row, c, pick(6) == 0 ? CString("x") : CString::ftos(pick(2000) / 100.0, 2));
        }
        // Both scans are given the table sorted on its first column.
        table.sortBy(0, true);
        // The capacities include 0 and a limit no table can reach.
        int const capacities[] = {0, 1, 3, 10, 60, INT_MAX};
        int const capacity = capacities[pick(6)];
        CStructArray<CPointData, 32> fast, plain, whole;
        // readRecords returns how many rows it left unread.
        int const unread = CPointData::readRecords(table, format, 0.25, capacity, fast);
        ziqtest::plainCSVPointRecords(table, format, 0.25, capacity, plain);
        // The uncapped plain scan shows whether the capacity cut the table short.
        ziqtest::plainCSVPointRecords(table, format, 0.25, INT_MAX, whole);
        // The fast scan must give the same records in the same order, field by field.
        ASSERT_EQ(fast.getItemCount(), plain.getItemCount());
        for (int i = 0; i < plain.getItemCount(); ++i) {
            EXPECT_EQ(fast[i].x, plain[i].x) << i;
            EXPECT_EQ(narrow(fast[i].yText), narrow(plain[i].yText)) << i;
            EXPECT_EQ(fast[i].y, plain[i].y) << i;
            EXPECT_EQ(fast[i].bandwidth, plain[i].bandwidth) << i;
            EXPECT_EQ(fast[i].dynamics, plain[i].dynamics) << i;
            EXPECT_EQ(narrow(fast[i].filterName), narrow(plain[i].filterName)) << i;
        }
        // Rows are left unread exactly when the plain scan had to cut.
        EXPECT_EQ(unread > 0, whole.getItemCount() > capacity);
    }
}
