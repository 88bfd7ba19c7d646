#pragma once
// One row of a CSV import of control points, as the events layer of the
// point-curve editor reads it. Texts are the file's own, never substituted.
#include "Core/Text/CCSVTable.h"
#include "Core/Text/CString.h"
#include "UI/Controls/Surface/CControlSurfaceEvents.h"

namespace ziq {

struct CControlSurfaceEvents::CPointData {
    // Column 0 is a frequency; only rows strictly inside these are taken.
    static constexpr double MinX = 19.99;
    static constexpr double MaxX = 20000.01;
    // Rows whose x lie closer than this are one point.
    static constexpr double SameX = 0.01;
    // The most points an import gives a layer, whatever its count allows:
    // as many as any layer holds.
    static constexpr int MaxPoints = CControlSurfaceBase::MaxPointCount;
    // The longest row of a sane file: five cells of up to 24 characters,
    // their separators and the line end.
    static constexpr int MaxRowBytes = 128;
    // A larger file holds more than any layer can take: it is not read.
    static constexpr int MaxFileBytes = MaxPoints * MaxRowBytes;

    double x = 0.0;
    CString yText; // (x, y) format: column 1 as read
    double y = 0.0;
    double bandwidth = 0.0;
    double dynamics = 0.0;
    CString filterName;

    // The number in column 0 of a row; false when the row has fewer than two
    // cells or the cell is no number within MinX .. MaxX.
    static bool readX(CCSVTable const& table, int row, double& x);
    // The record of a row in `format`; false for a row that does not qualify.
    // dynDefault stands in for a missing dynamics column.
    static bool read(CCSVTable const& table, int row, int format, double dynDefault, CPointData& out);
    // The records of a table sorted by column 0, ascending, in row order:
    // rows that do not qualify skipped, and in the (x, y) format each row
    // taking the place of the points closer than SameX before it. At most
    // `capacity` records: reading stops at the first row that could only be
    // added past them. Returns the rows not read.
    static int readRecords(CCSVTable const& table, int format, double dynDefault, int capacity,
                           CStructArray<CPointData, 32>& records);
};

} // namespace ziq
