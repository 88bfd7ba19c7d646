#pragma once
// The CSV import's records as first written: every row checked against every
// record built before it, the cut to the layer's capacity made after the
// last row. The baseline that CPointData::readRecords is compared with, in
// the tests and the benchmark.
#include <cmath>

#include "UI/Controls/Surface/CPointData.h"

namespace ziqtest {

inline void plainCSVPointRecords(ziq::CCSVTable const& table, int format, double dynDefault, int capacity,
                                 ziq::CStructArray<ziq::CControlSurfaceEvents::CPointData, 32>& records)
{
    using CPointData = ziq::CControlSurfaceEvents::CPointData;
    for (int r = 0; r < table.getRowCount(); ++r) {
        CPointData row;
        if (!CPointData::read(table, r, format, dynDefault, row))
            continue;
        if (format == ziq::CControlSurfaceEvents::CSVFormatXY) {
            for (int k = records.getItemCount() - 1; k >= 0; --k) {
                if (std::fabs(records[k].x - row.x) < CPointData::SameX)
                    records.erase(k);
            }
        }
        records.add(row);
    }
    if (records.getItemCount() > capacity)
        records.setItemCount(capacity);
}

} // namespace ziqtest
