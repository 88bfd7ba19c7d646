/*
 * Checks CCSVTable reading, writing, cell access and sorting. Each load writes bytes to a file in
 * a temporary directory and reads them back. The reading rules are covered: ',' and ';'
 * separators, quoted cells with doubled quotes, '#' comments, trimming, blank lines, and UTF-8 in
 * which broken forms become U+FFFD. Loads append to the table, and line, column and byte limits
 * fail a load without undoing earlier rows. A random test compares the loader with a
 * character-by-character model of one line, including whether each cell comes back wide.
 */
#include "Core/Text/CCSVTable.h"
#include "Core/Text/CTextReaderLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/TextTestSupport.h"

using namespace ziq;
using namespace ziqtext;

namespace {

using Rows = std::vector<std::vector<std::u32string>>;

// Takes each row's own column count, so ragged rows stay ragged in the result. textCodes turns
// each cell into its UTF-32 codes.
Rows rowsOf(CCSVTable const& t)
{
    Rows out;
    for (int r = 0; r < t.getRowCount(); ++r) {
        out.emplace_back();
        for (int c = 0; c < t.getColumnCount(r); ++c)
            out.back().push_back(textCodes(t.getValue(r, c)));
    }
    return out;
}

// Each test gets a fresh temporary directory, and name is the single file that load rewrites on
// every call.
class CSVTableTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string name = dir.path("table.csv");

    // Each call parses into a new table, so the result reflects only these bytes. A failed load is
    // reported through EXPECT_TRUE, and the rows it read are still returned.
    Rows load(std::string const& bytes)
    {
        writeFile(name, bytes);
        CCSVTable t;
        EXPECT_TRUE(t.loadFromFile(CString(name.c_str())));
        return rowsOf(t);
    }
};

TEST_F(CSVTableTest, ReadingTable)
{
    // '#' outside quotes ends the row, while inside quotes it is text. A trailing separator adds
    // an empty cell. Trimming applies after the quotes are removed, so " padded " reads as padded.
    // An unclosed quote runs to the end of the line.
    struct Case {
        std::string text;
        Rows rows;
    } const cases[] = {
        {"  1 ; two ,3  \n", {{U"1", U"two", U"3"}}},
        {"   \n\n# comment\n\t\r\n", {}},
        {"\"a;b\",\"c,d\",\"e#f\"\n", {{U"a;b", U"c,d", U"e#f"}}},
        {"\"say \"\"hi\"\"\"\n", {{U"say \"hi\""}}},
        {"\"x\",\"y\"\n", {{U"x", U"y"}}},
        {"a,b # rest,c\n", {{U"a", U"b"}}},
        {"a,b,\n1\n", {{U"a", U"b", U""}, {U"1"}}},
        {"a;b\r\nc,d\r\n", {{U"a", U"b"}, {U"c", U"d"}}},
        {"\" padded \" , x\n", {{U"padded", U"x"}}},
        {"\"open,cell\n", {{U"open,cell"}}},
        {"a\xC3\xA9,\xE2\x98\xBA\n", {{U"a\u00e9", U"\u263a"}}},
        {"\xEF\xBB\xBF# first\n", {{U"\uFEFF"}}}, // the mark is no blank: a row, not a comment
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(load(k.text), k.rows);
    }
}

// A broken UTF-8 form never swallows the separator or the line feed after
// it; text of valid multi-byte forms reads as it always did.
TEST_F(CSVTableTest, BrokenUTF8KeepsRowsAndCellsApart)
{
    // A broken form becomes a single U+FFFD and the next byte starts fresh. Examples are the lead
    // \xE0 before ',', the surrogate form \xED\xA0\x80, and the cut \xF0\x9F before the line feed.
    struct Case {
        std::string text;
        Rows rows;
    } const cases[] = {
        {"100,1\xE0,\n200,2\n300,3\n", {{U"100", U"1\uFFFD", U""}, {U"200", U"2"}, {U"300", U"3"}}},
        {"1\xED\xA0\x80;2\n3\xF0\x9F\n", {{U"1\uFFFD", U"2"}, {U"3\uFFFD"}}},
        {"\"a\xC3\",b\n", {{U"a\uFFFD", U"b"}}},
        {"\xC3\xA9t\xC3\xA9,\xCE\xA9\n", {{U"\u00e9t\u00e9", U"\u03a9"}}},
        {"\xE2\x82\xAC 5;\xE6\x97\xA5\xE6\x9C\xAC\n", {{U"\u20ac 5", U"\u65e5\u672c"}}},
        {"\xF0\x9F\x98\x80,\xF0\x90\x8D\x88x\n\xF4\x8F\xBF\xBF\n", {{U"\U0001F600", U"\U00010348x"}, {U"\U0010FFFF"}}},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.text));
        EXPECT_EQ(load(k.text), k.rows);
    }
}

TEST_F(CSVTableTest, LastLineWithoutLineFeedIsARow)
{
    // Only a last line that holds data adds a row. A final comment or a final run of blanks does
    // not.
    EXPECT_EQ(load("1,2\n3,4"), (Rows{{U"1", U"2"}, {U"3", U"4"}}));
    EXPECT_EQ(load("1,2\n# end"), (Rows{{U"1", U"2"}}));
    EXPECT_EQ(load("1,2\n   "), (Rows{{U"1", U"2"}}));
}

TEST_F(CSVTableTest, LoadAppendsAndAMissingFileChangesNothing)
{
    std::string const second = dir.path("second.csv");
    writeFile(name, "a\nb\n");
    writeFile(second, "c\n");
    CCSVTable t;
    ASSERT_TRUE(t.loadFromFile(CString(name.c_str())));
    // A second load appends its rows after those of the first.
    ASSERT_TRUE(t.loadFromFile(CString(second.c_str())));
    EXPECT_EQ(rowsOf(t), (Rows{{U"a"}, {U"b"}, {U"c"}}));
    // A missing file returns false and leaves the rows already loaded untouched.
    EXPECT_FALSE(t.loadFromFile(CString(dir.path("missing.csv").c_str())));
    EXPECT_EQ(rowsOf(t), (Rows{{U"a"}, {U"b"}, {U"c"}}));
}

TEST_F(CSVTableTest, LinesOverTheLimitsFailTheLoad)
{
    std::string bytes = "a\n";
    // One line longer than the reader allows makes the load fail there, so the row b after it is
    // never read.
    bytes.append(static_cast<size_t>(CTextReaderLine::MaxLineLength) + 1, 'x');
    bytes += "\nb\n";
    writeFile(name, bytes);
    CCSVTable t;
    EXPECT_FALSE(t.loadFromFile(CString(name.c_str())));
    EXPECT_EQ(rowsOf(t), (Rows{{U"a"}})); // rows before the failure stay

    // So does a line of more cells than a row may hold.
    std::string const most(static_cast<size_t>(CCSVTable::MaxColumns) - 1, ',');
    // most holds MaxColumns - 1 commas, which makes MaxColumns empty cells and is accepted. The
    // following line has one more comma, MaxColumns + 1 cells, so the load fails with the rows a
    // and the full row kept.
    writeFile(name, "a\n" + most + "\n" + most + ",\nb\n");
    CCSVTable u;
    EXPECT_FALSE(u.loadFromFile(CString(name.c_str())));
    ASSERT_EQ(u.getRowCount(), 2);
    EXPECT_EQ(u.getColumnCount(1), CCSVTable::MaxColumns);
}

// With a byte limit a larger file is refused whole before it is read; one
// at the limit reads as without it.
TEST_F(CSVTableTest, AFileOverTheByteLimitIsNotRead)
{
    // The file is exactly 8 bytes. Limits of 8 and 9 admit it, 7 and 0 refuse it, and -1 places no
    // limit.
    writeFile(name, "a,1\nb,2\n");
    struct Case {
        long long limit;
        bool read;
    } const cases[] = {{8, true}, {9, true}, {7, false}, {0, false}, {-1, true}};
    for (auto const& k : cases) {
        SCOPED_TRACE(k.limit);
        CCSVTable t;
        // The row added beforehand shows two things: a refused file leaves the table untouched,
        // and an accepted one appends after the existing rows.
        t.addValue(t.addRow(), 0, CString("old"));
        EXPECT_EQ(t.loadFromFile(CString(name.c_str()), k.limit), k.read);
        EXPECT_EQ(rowsOf(t), k.read ? (Rows{{U"old"}, {U"a", U"1"}, {U"b", U"2"}}) : (Rows{{U"old"}}));
    }
    writeFile(name, "");
    CCSVTable empty;
    // An empty file fits within a limit of 0.
    EXPECT_TRUE(empty.loadFromFile(CString(name.c_str()), 0));
}

TEST_F(CSVTableTest, WritingQuotesWhatNeedsIt)
{
    CCSVTable t;
    int const r = t.addRow();
    t.addValue(r, 0, CString("1"));
    t.addValue(r, 1, CString("x,y"));
    t.addValue(r, 2, CString("\""));
    int const r2 = t.addRow();
    t.addValue(r2, 1, CString("a;b#"));
    t.addRow();
    std::string const text = narrow(t.getAsString());
    // Cells are joined with ',' and every row ends in CRLF, the empty third row included. A cell
    // holding ',', ';', '#' or '"' is quoted, with inner quotes doubled. The missing cell 0 of row
    // 1 is written empty.
    EXPECT_EQ(text, "1,\"x,y\",\"\"\"\"\r\n,\"a;b#\"\r\n\r\n");
    // Reading the text back drops the empty third row, because a blank line is no row.
    EXPECT_EQ(load(text), (Rows{{U"1", U"x,y", U"\""}, {U"", U"a;b#"}}));
    EXPECT_EQ(narrow(CCSVTable().getAsString()), "");
}

TEST_F(CSVTableTest, WideCellsRoundTrip)
{
    CCSVTable t;
    CString cell("a");
    cell += 0x263A;
    t.addValue(t.addRow(), 0, cell);
    CString const text = t.getAsString();
    // The wide code 0x263A reaches the text unchanged.
    EXPECT_EQ(textCodes(text), U"a\u263a\r\n");
}

TEST_F(CSVTableTest, CellAccessOutsideTheTable)
{
    CCSVTable t;
    int const r = t.addRow();
    EXPECT_EQ(r, 0);
    t.addValue(r, 0, CString("v"));
    for (auto [row, col] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        EXPECT_TRUE(t.getValue(row, col).isEmpty()) << row << "," << col;
    // Writes to a missing row or a negative column are ignored.
    t.addValue(1, 0, CString("no row"));
    t.addValue(0, -1, CString("no column"));
    EXPECT_EQ(rowsOf(t), (Rows{{U"v"}}));
    // Writing past the end of a row pads it with empty cells, here columns 1 and 2.
    t.addValue(0, 3, CString("d"));
    EXPECT_EQ(rowsOf(t), (Rows{{U"v", U"", U"", U"d"}}));
    t.addValue(0, 1, CString("b"));
    EXPECT_EQ(rowsOf(t), (Rows{{U"v", U"b", U"", U"d"}}));
    // Columns at or past the limit are refused and change nothing.
    for (int col : {CCSVTable::MaxColumns, CCSVTable::MaxColumns + 1, INT_MAX})
        t.addValue(0, col, CString("far"));
    EXPECT_EQ(rowsOf(t), (Rows{{U"v", U"b", U"", U"d"}}));
    t.addValue(0, CCSVTable::MaxColumns - 1, CString("last"));
    EXPECT_EQ(t.getColumnCount(0), CCSVTable::MaxColumns);
    EXPECT_EQ(narrow(t.getValue(0, CCSVTable::MaxColumns - 1)), "last");
}

TEST_F(CSVTableTest, SortByNumericKey)
{
    CCSVTable t;
    // Each key is read as a number, and text that is no number counts as 0. "-1,5" reads as -1.5
    // because ',' is a decimal point, and "1e1" reads as 10, equal to "10".
    for (char const* first : {"10", "2", "abc", "1e1", "-1,5", "", "0.5"}) {
        int const r = t.addRow();
        t.addValue(r, 0, CString(first));
        t.addValue(r, 1, CString(first));
    }
    // A row without the key column sorts as key 0, like "abc" and "".
    int const shortRow = t.addRow(); // no cell in column 1
    t.addValue(shortRow, 0, CString("short"));

    t.sortBy(1, true);
    std::vector<std::string> order;
    for (int r = 0; r < t.getRowCount(); ++r)
        order.push_back(narrow(t.getValue(r, 0)));
    // Equal keys keep their order: abc, "" and the short row are all 0.
    EXPECT_EQ(order, (std::vector<std::string>{"-1,5", "abc", "", "short", "0.5", "2", "10", "1e1"}));

    // Descending order also keeps equal keys in their current order: "10" before "1e1", and "abc",
    // "", "short" among the zeros.
    t.sortBy(0, false);
    order.clear();
    for (int r = 0; r < t.getRowCount(); ++r)
        order.push_back(narrow(t.getValue(r, 0)));
    EXPECT_EQ(order, (std::vector<std::string>{"10", "1e1", "2", "0.5", "abc", "", "short", "-1,5"}));

    // A negative column leaves the order from the previous sort.
    t.sortBy(-1, true); // nothing happens
    EXPECT_EQ(narrow(t.getValue(0, 0)), "10");
}

TEST_F(CSVTableTest, HugeExponentsSortAtTheEnds)
{
    CCSVTable t;
    // "0e999" reads as 0. The other two huge exponents must still sort as the largest and smallest
    // keys.
    for (char const* f : {"0e999", "3", "1e999", "-1e999", "1"})
        t.addValue(t.addRow(), 0, CString(f));
    for (bool ascending : {true, false}) {
        t.sortBy(0, ascending);
        std::vector<std::string> order;
        for (int r = 0; r < t.getRowCount(); ++r)
            order.push_back(narrow(t.getValue(r, 0)));
        if (ascending)
            EXPECT_EQ(order, (std::vector<std::string>{"-1e999", "0e999", "1", "3", "1e999"}));
        else
            EXPECT_EQ(order, (std::vector<std::string>{"1e999", "3", "1", "0e999", "-1e999"}));
    }
}

// Keys that are no number (none comes from the text parser today) still sort
// by a total order: after every number, in both directions.
TEST(CSVSortFunc, TotalOrder)
{
    // A positive result places a after b. NaN keys come after every number in both directions, so
    // the descending comparator does not simply negate the ascending one. Two NaNs compare equal.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        double a, b;
        int asc, desc;
    } const cases[] = {
        {1, 2, -1, 1},  {2, 1, 1, -1},    {3, 3, 0, 0},     {-inf, inf, -1, 1},
        {nan, 1, 1, 1}, {1, nan, -1, -1}, {nan, nan, 0, 0}, {nan, inf, 1, 1},
    };
    for (auto const& k : cases) {
        CCSVItem const a{0, k.a};
        CCSVItem const b{1, k.b};
        EXPECT_EQ(csvsortfunc(&a, &b), k.asc) << k.a << " " << k.b;
        EXPECT_EQ(csvsortfunc_desc(&a, &b), k.desc) << k.a << " " << k.b;
    }
}

} // namespace

namespace {

// A cell as the step-by-step reading builds it: its codes and its width.
struct ModelCell {
    // wide is whether the loader should return the cell as a wide string.
    std::u32string text;
    bool wide;
    bool operator==(ModelCell const& o) const { return text == o.text && wide == o.wide; }
};

// gtest calls this to print a cell in failure messages. Printable ASCII is shown as it is, other
// codes as <code>, and a leading w marks a wide cell.
void PrintTo(ModelCell const& c, std::ostream* os)
{
    *os << (c.wide ? "w\"" : "\"");
    for (char32_t u : c.text)
        if (u >= 32 && u < 127)
            *os << char(u);
        else
            *os << "<" << uint32_t(u) << ">";
    *os << "\"";
}

// These are the four blanks that trimming removes.
bool blank(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::u32string trimmed(std::u32string const& s)
{
    size_t a = 0;
    size_t b = s.size();
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// One line, character by character: the cell keeps its width after a wide
// code entered it, also across the cells that follow on the line.
void modelLine(std::u32string const& text, std::vector<std::vector<ModelCell>>& rows)
{
    std::u32string const line = trimmed(text);
    if (line.empty() || line[0] == '#')
        return;
    auto& row = rows.emplace_back();
    std::u32string cell;
    bool wide = false;
    // quoting is true between an opening and a closing quote. justClosed marks a quote that has
    // just closed quoting.
    bool quoting = false;
    bool justClosed = false;
    auto add = [&](char32_t c) {
        cell += c;
        // wide is never reset inside the line, so a wide code also marks the later non-empty cells
        // of the same line.
        wide = wide || c > 255;
    };
    auto finish = [&] {
        std::u32string const t = trimmed(cell);
        // A cell that trims to nothing is never wide, even after a wide code earlier on the line.
        row.push_back(ModelCell{t, wide && !t.empty()});
        cell.clear();
    };
    for (char32_t c : line) {
        if (c == '"') {
            if (quoting) {
                quoting = false;
                justClosed = true;
            } else {
                quoting = true;
                // A quote right after a closing quote reopens quoting and adds one literal quote.
                // So "say ""hi""" reads as say "hi".
                if (justClosed)
                    add('"');
                justClosed = false;
            }
            continue;
        }
        // Any other character in between, even a blank, means the next quote only opens quoting
        // and adds nothing.
        justClosed = false;
        if (quoting)
            add(c);
        else if (c == ';' || c == ',')
            finish();
        else if (c == '#')
            break;
        else
            add(c);
    }
    // The line always ends with one more cell, so a trailing separator yields an empty last cell.
    finish();
}

// Only forms of up to three bytes are written, which covers the alphabet; its highest code is
// 0x263A.
std::string utf8(std::u32string const& s)
{
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

// Random lines of separators, quotes, comments, blanks and characters of
// both widths read the same as the character-by-character model.
TEST_F(CSVTableTest, RandomLinesAgreeWithTheStepByStepModel)
{
    // Blanks and quotes appear twice, which doubles their chance of being picked.
    char32_t const alphabet[] = {'a', 'b', '1', '.', ' ', ' ', '\t', '\r', ',', ';', '"', '"', '#', 0xE9, 0x263A};
    // The fixed seed makes every round reproducible.
    std::mt19937 rng(12345);
    auto next = [&rng](uint32_t n) { return uint32_t(rng() % n); };
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        std::vector<std::vector<ModelCell>> expected;
        for (int l = 0; l < 30; ++l) {
            std::u32string line;
            int const n = int(next(24));
            for (int i = 0; i < n; ++i)
                line += alphabet[next(sizeof alphabet / sizeof alphabet[0])];
            // Some lines without any quote or wide code: the direct path.
            if (l % 3 == 0)
                for (char32_t& c : line)
                    if (c == '"' || c == 0x263A)
                        c = 'q';
            bytes += utf8(line) + "\n";
            // The line reader drops every carriage return.
            std::u32string read;
            for (char32_t c : line)
                if (c != '\r')
                    read += c;
            // The model reads the same line without carriage returns, as the reader will see it.
            modelLine(read, expected);
        }
        writeFile(name, bytes);
        CCSVTable t;
        // Every random text must load, whatever its quotes and comments.
        ASSERT_TRUE(t.loadFromFile(CString(name.c_str())));
        std::vector<std::vector<ModelCell>> got;
        for (int r = 0; r < t.getRowCount(); ++r) {
            auto& row = got.emplace_back();
            for (int c = 0; c < t.getColumnCount(r); ++c) {
                CString const v = t.getValue(r, c);
                // Each cell is compared on both its codes and its width.
                row.push_back(ModelCell{textCodes(v), v.isWide()});
            }
        }
        EXPECT_EQ(got, expected) << "round " << round;
    }
}
