#include "Core/Text/CCSVTable.h"

#include <algorithm>
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CTextReaderLine.h"

namespace ziq {

namespace {

constexpr int ReadBufferSize = 16384;

// -1, 0 or 1 in ascending order; every key that is not a number orders after
// every number and equals every other such key.
int compareKeys(double a, double b)
{
    bool const aNaN = std::isnan(a);
    bool const bNaN = std::isnan(b);
    if (aNaN || bNaN)
        return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Numbers in descending order, still followed by every key that is not a
// number.
int descendingKeys(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return compareKeys(a, b);
    return -compareKeys(a, b);
}

bool needsQuotes(CString const& cell)
{
    for (int i = 0; i < cell.getLength(); ++i) {
        uint32_t const c = cell[i];
        if (c == ',' || c == ';' || c == '"' || c == '#')
            return true;
    }
    return false;
}

} // namespace

int csvsortfunc(void const* a, void const* b)
{
    return compareKeys(static_cast<CCSVItem const*>(a)->key, static_cast<CCSVItem const*>(b)->key);
}

int csvsortfunc_desc(void const* a, void const* b)
{
    return descendingKeys(static_cast<CCSVItem const*>(a)->key, static_cast<CCSVItem const*>(b)->key);
}

bool CCSVTable::loadFromFile(CString const& path, long long maxBytes)
{
    CTextReaderLine reader;
    if (maxBytes >= 0 && maxBytes < CTextReaderLine::MaxLineLength)
        reader.setMaxLineLength(static_cast<int>(maxBytes));
    if (isError(reader.openFile(path, CTextReaderLine::EncodingUTF8, ReadBufferSize)))
        return false;
    long long size = 0;
    if (maxBytes >= 0 && (isError(reader.getFileSize(size)) || size > maxBytes))
        return false;
    // Every character and every line feed took at least one byte.
    long long taken = 0;
    CString text;
    for (;;) {
        int terminator = 0;
        if (isError(reader.readLine(text, terminator)))
            return false;
        taken += text.getLength() + (terminator ? 1 : 0);
        if (maxBytes >= 0 && taken > maxBytes)
            return false;
        // The last line counts too when the file does not end with a line
        // feed; after a final line feed it is empty and adds nothing.
        if (!parseLine(text))
            return false;
        if (terminator == 0)
            return true;
    }
}

namespace {

bool isBlank(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Builds the cells of one line. Runs of ordinary characters are taken
// whole: an unquoted cell of an 8-bit line is copied straight from the line,
// anything else is built character by character as before.
class CellSplitter {
public:
    CellSplitter(CString const& line, CCSVTable::Row& row) : line(line), row(row) {}

    // Appends the characters [from, to) of the line to the current cell.
    void take(int from, int to)
    {
        if (from >= to)
            return;
        if (!built && runStart < 0) {
            runStart = from;
            runEnd = to;
            return;
        }
        spill();
        for (int i = from; i < to; ++i)
            cell += static_cast<int>(line[i]);
    }

    // A quote met: the cell is now built character by character.
    void addQuote()
    {
        spill();
        cell += '"';
    }

    void startBuilding()
    {
        spill();
        built = true;
    }

    // Ends the current cell: trimmed, appended to the row.
    void finish()
    {
        if (!built && !line.isWide()) {
            int a = runStart < 0 ? 0 : runStart;
            int b = runStart < 0 ? 0 : runEnd;
            while (a < b && isBlank(line[a]))
                ++a;
            while (b > a && isBlank(line[b - 1]))
                --b;
            row.add().assign(reinterpret_cast<char const*>(line.getData8()) + a, b - a);
        } else {
            spill();
            row.add(cell.trim());
            cell.clear();
        }
        runStart = -1;
        built = false;
    }

private:
    // Moves a pending run into the built cell.
    void spill()
    {
        if (runStart < 0)
            return;
        int const from = runStart;
        runStart = -1;
        built = true;
        for (int i = from; i < runEnd; ++i)
            cell += static_cast<int>(line[i]);
    }

    CString const& line;
    CCSVTable::Row& row;
    CString cell;
    bool built = false;
    int runStart = -1;
    int runEnd = 0;
};

} // namespace

bool CCSVTable::parseLine(CString const& text)
{
    int first = 0;
    int end = text.getLength();
    while (first < end && isBlank(text[first]))
        ++first;
    while (end > first && isBlank(text[end - 1]))
        --end;
    if (first == end || text[first] == '#')
        return true;
    int const index = rows.getItemCount();
    Row& row = rows.add();
    CellSplitter cells(text, row);
    // A wide line keeps the character-by-character build of every cell, so
    // cells take the width they always had.
    if (text.isWide())
        cells.startBuilding();
    bool quoting = false;
    bool justClosed = false;
    int run = first; // start of the characters not yet handed to the cell
    for (int i = first; i < end; ++i) {
        uint32_t const c = text[i];
        if (quoting) {
            if (c == '"') {
                cells.take(run, i);
                run = i + 1;
                quoting = false;
                justClosed = true;
            }
            continue;
        }
        if (c == '"') {
            cells.take(run, i);
            run = i + 1;
            cells.startBuilding();
            quoting = true;
            if (justClosed)
                cells.addQuote();
            justClosed = false;
            continue;
        }
        justClosed = false;
        if (c == ';' || c == ',') {
            if (row.getItemCount() == MaxColumns - 1) {
                rows.setItemCount(index); // one more cell follows this one
                return false;
            }
            cells.take(run, i);
            run = i + 1;
            cells.finish();
            if (text.isWide())
                cells.startBuilding();
        } else if (c == '#') {
            end = i;
            break;
        }
    }
    cells.take(run, end);
    cells.finish();
    return true;
}

CString CCSVTable::getAsString() const
{
    CString out;
    for (int r = 0; r < rows.getItemCount(); ++r) {
        Row const& row = rows[r];
        for (int k = 0; k < row.getItemCount(); ++k) {
            if (k > 0)
                out += ',';
            CString const& cell = row[k];
            if (!needsQuotes(cell)) {
                out += cell;
                continue;
            }
            out += '"';
            for (int i = 0; i < cell.getLength(); ++i) {
                int const c = static_cast<int>(cell[i]);
                if (c == '"')
                    out += '"';
                out += c;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

void CCSVTable::sortBy(int column, bool ascending)
{
    if (column < 0)
        return;
    int const count = rows.getItemCount();
    if (count < 2)
        return;
    CArray<CCSVItem, 32> items;
    for (int r = 0; r < count; ++r) {
        // Rows and cells are blocks of their own: ask for them a few rows
        // ahead, so that reading the keys does not wait on each in turn.
        if (r + 16 < count)
            __builtin_prefetch(&rows[r + 16]);
        if (r + 8 < count) {
            Row const& ahead = rows[r + 8];
            if (column < ahead.getItemCount())
                __builtin_prefetch(&ahead[column]);
        }
        Row const& row = rows[r];
        double key = 0.0;
        if (column < row.getItemCount())
            key = row[column].getDouble(0.0, nullptr);
        items.add(CCSVItem{r, key});
    }
    // A total order and a stable sort: no comparator surprises, and rows
    // with equal keys keep their order.
    CCSVItem* first = &items[0];
    // The orders of csvsortfunc and csvsortfunc_desc, written out so that
    // the sort can inline them.
    if (ascending)
        std::stable_sort(first, first + count,
                         [](CCSVItem const& a, CCSVItem const& b) { return compareKeys(a.key, b.key) < 0; });
    else
        std::stable_sort(first, first + count,
                         [](CCSVItem const& a, CCSVItem const& b) { return descendingKeys(a.key, b.key) < 0; });
    // The rows change places; none is copied.
    CArray<int, 32> order;
    order.setItemCount(count);
    for (int i = 0; i < count; ++i)
        order[i] = items[i].row;
    rows.reorder(&order[0]);
}

CString CCSVTable::getValue(int row, int column) const
{
    if (row < 0 || row >= rows.getItemCount() || column < 0 || column >= rows[row].getItemCount())
        return CString::EmptyString;
    return rows[row][column];
}

int CCSVTable::getColumnCount(int row) const
{
    if (row < 0 || row >= rows.getItemCount())
        return 0;
    return rows[row].getItemCount();
}

int CCSVTable::addRow()
{
    int const index = rows.getItemCount();
    rows.add();
    return index;
}

void CCSVTable::addValue(int row, int column, CString const& text)
{
    // The limit keeps column + 1 far from overflow and a wild column from
    // allocating without bound.
    if (row < 0 || row >= rows.getItemCount() || column < 0 || column >= MaxColumns)
        return;
    Row& cells = rows[row];
    if (cells.getItemCount() <= column)
        cells.setItemCount(column + 1);
    cells[column] = text;
}

} // namespace ziq
