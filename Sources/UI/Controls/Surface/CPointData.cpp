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

} // namespace ziq
