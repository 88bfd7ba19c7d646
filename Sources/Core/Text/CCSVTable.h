#pragma once
// In-memory table of text cells read from and written as comma-separated
// values, with rows reordered by the numeric value of one column.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Text/CString.h"

namespace ziq {

// One row's place in a sort and its numeric key.
struct CCSVItem {
    int32_t row;
    double key;
};

// Total orders over CCSVItem records: numbers ascending (or descending), a
// key that is not a number after every number in both.
int csvsortfunc(void const* a, void const* b);
int csvsortfunc_desc(void const* a, void const* b);

class CCSVTable {
public:
    using Row = CStructArray<CString, 32>;

    // Cells a row may hold; a column past it is refused.
    static constexpr int MaxColumns = 65536;

    // Appends the file's rows (a last line without a line feed included).
    // False when the file does not open, a read fails or a line holds more
    // than MaxColumns cells; rows appended before the failure stay. With
    // maxBytes of 0 or more, also false, with nothing appended, for a file
    // larger than that, which is then not read; a file that grows while it
    // is read stops at the first line that takes it past the limit.
    bool loadFromFile(CString const& path, long long maxBytes = -1);
    // Every row as one line of comma-separated cells ended by "\r\n".
    CString getAsString() const;
    // Stable: rows with equal keys keep their order. A negative column does
    // nothing.
    void sortBy(int column, bool ascending);
    // A copy of the cell, or an empty string outside the table.
    CString getValue(int row, int column) const;
    // Appends an empty row and returns its index.
    int addRow();
    // Sets the cell, appending empty cells up to it; a row outside the table
    // or a column outside 0 .. MaxColumns - 1 changes nothing.
    void addValue(int row, int column, CString const& text);

    int getRowCount() const { return rows.getItemCount(); }
    // Cells in the row, 0 outside the table.
    int getColumnCount(int row) const;

private:
    // False, adding nothing, for a line of more than MaxColumns cells.
    bool parseLine(CString const& text);

    CStructArray<Row, 32> rows;
};

} // namespace ziq
