#include "UI/Controls/Surface/CPointData.h"

#include <cmath>

namespace ziq {

bool CControlSurfaceEvents::CPointData::readX(CCSVTable const& table, int row, double& x)
{
    if (table.getColumnCount(row) < 2)
        return false;
    bool ok = false;
    x = table.getValue(row, 0).getDouble(0.0, &ok);
    return ok && x > MinX && x < MaxX;
}

bool CControlSurfaceEvents::CPointData::read(CCSVTable const& table, int row, int format, double dynDefault,
                                             CPointData& out)
{
    out = CPointData();
    if (!readX(table, row, out.x))
        return false;
    if (format == CSVFormatXY) {
        out.yText = table.getValue(row, 1);
        return true;
    }
    int const cells = table.getColumnCount(row);
    if (cells < 3)
        return false;
    bool okY = false, okBandwidth = false;
    out.y = table.getValue(row, 1).getDouble(0.0, &okY);
    out.bandwidth = table.getValue(row, 2).getDouble(0.0, &okBandwidth);
    // A number too large for a double is no number either.
    if (!okY || !okBandwidth || !std::isfinite(out.y) || !std::isfinite(out.bandwidth))
        return false;
    // A fourth cell that is no number leaves dynamics at 0.
    out.dynamics = cells >= 4 ? table.getValue(row, 3).getDouble(0.0) : dynDefault;
    if (!std::isfinite(out.dynamics))
        out.dynamics = 0.0;
    out.filterName = cells >= 5 ? table.getValue(row, 4) : CString("Peaking");
    return true;
}

int CControlSurfaceEvents::CPointData::readRecords(CCSVTable const& table, int format, double dynDefault, int capacity,
                                                   CStructArray<CPointData, 32>& records)
{
    int const rows = table.getRowCount();
    for (int r = 0; r < rows; ++r) {
        CPointData row;
        if (!read(table, r, format, dynDefault, row))
            continue;
        int n = records.getItemCount();
        if (format == CSVFormatXY) {
            // The records lie in ascending x below this row: the ones it
            // replaces are the last, and the first farther one ends them.
            while (n > 0 && std::fabs(records[n - 1].x - row.x) < SameX)
                records.erase(--n);
        }
        // A row that replaces nothing at full capacity would only be added
        // past it, and every later row lies farther up still.
        if (n >= capacity)
            return rows - r;
        records.add(row);
    }
    return 0;
}

} // namespace ziq
