/*
 * Computes a view's clip rectangle by cutting its requested rectangle to the parent region's
 * effectiveRect, then splits the result into one integer piece per sector it touches, stored row
 * by row in sector-local pixels. doUpdate reads the parent's effectiveRect as it stands, so a
 * parent is updated before its children. getSectorDrawArea answers per-sector clip queries from
 * the stored pieces, and a region whose sectorColumns is 0 answers false everywhere.
 */
#include "UI/Views/CViewClipRegion.h"

#include <algorithm>
#include <cmath>

#include "UI/Graphics/CSector.h"

namespace ziq {

namespace {

constexpr double EmptyLimit = 1e-5;
// No window reaches this far; keeps the integer conversions defined and the
// piece count bounded for absurd layout results.
constexpr double EdgeLimit = 65536.0;

bool isEmptyRect(CRectangle const& r)
{
    return r.width < EmptyLimit || r.height < EmptyLimit;
}

int32_t clampInt(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

int32_t CViewClipRegion::toPixelEdge(double value)
{
    // Written as a negated comparison so that NaN also becomes -EdgeLimit instead of reaching the
    // integer conversion.
    if (!(value > -EdgeLimit))
        value = -EdgeLimit;
    else if (value > EdgeLimit)
        value = EdgeLimit;
    // Rounding to a tenth first decides borderline values: 2.45 becomes 24.5, then 25, then 2.5,
    // then 3, where a single std::round gives 2.
    return static_cast<int32_t>(std::round(std::round(10.0 * value) * 0.1));
}

void CViewClipRegion::doUpdate()
{
    effectiveRect = requestedRect;
    if (parentRegion) {
        // An empty request under a parent leaves effectiveRect equal to the request and marks the
        // region empty.
        if (isEmptyRect(requestedRect)) {
            sectorColumns = 0;
            return;
        }
        CRectangle const& p = parentRegion->effectiveRect;
        if (isEmptyRect(p)) {
            effectiveRect = CRectangle();
        } else {
            // Each edge is clamped into the parent's span, so a request wholly outside collapses:
            // x from 300 to 400 in a parent spanning 0 to 200 gives left and right both 200.
            double const pr = p.x + p.width;
            double const pb = p.y + p.height;
            double const left = std::clamp(requestedRect.x, p.x, pr);
            double const right = std::clamp(requestedRect.x + requestedRect.width, p.x, pr);
            double const top = std::clamp(requestedRect.y, p.y, pb);
            double const bottom = std::clamp(requestedRect.y + requestedRect.height, p.y, pb);
            effectiveRect = CRectangle{left, top, right - left, bottom - top};
        }
    }
    if (isEmptyRect(effectiveRect)) {
        sectorColumns = 0;
        return;
    }
    int32_t const x0 = toPixelEdge(effectiveRect.x);
    int32_t const y0 = toPixelEdge(effectiveRect.y);
    int32_t const x1 = toPixelEdge(effectiveRect.x + effectiveRect.width);
    int32_t const y1 = toPixelEdge(effectiveRect.y + effectiveRect.height);
    // Negative edges count as sector 0. With a sector size of 128, edges 100 and 300 give first
    // column 0 and 300 / 128 + 1 = 3 columns; an edge exactly on 256 still adds column 2, whose
    // piece has zero width.
    firstSectorColumn = std::max(x0, 0) / CSector::Size;
    firstSectorRow = std::max(y0, 0) / CSector::Size;
    sectorColumns = std::max(x1, 0) / CSector::Size - firstSectorColumn + 1;
    sectorRows = std::max(y1, 0) / CSector::Size - firstSectorRow + 1;
    sectorRects.updateCapacity(sectorColumns * sectorRows);
    // When the rounded rectangle has no width or height, the pieces keep the raw edges, so each
    // has zero width or height and getSectorDrawArea rejects it.
    bool const isClamped = x1 != x0 && y1 != y0;
    for (int r = 0; r < sectorRows; ++r) {
        int32_t const sy = (firstSectorRow + r) * CSector::Size;
        for (int c = 0; c < sectorColumns; ++c) {
            int32_t const sx = (firstSectorColumn + c) * CSector::Size;
            int32_t left = x0, right = x1, top = y0, bottom = y1;
            if (isClamped) {
                left = clampInt(x0, sx, sx + CSector::Size);
                right = clampInt(x1, sx, sx + CSector::Size);
                top = clampInt(y0, sy, sy + CSector::Size);
                bottom = clampInt(y1, sy, sy + CSector::Size);
            }
            sectorRects[r * sectorColumns + c] = CRectangleInt{left - sx, top - sy, right - left, bottom - top};
        }
    }
}

bool CViewClipRegion::getSectorDrawArea(int column, int row, CRectangleInt const& sectorArea, CRectangleInt& area) const
{
    if (sectorArea.width == 0 || sectorArea.height == 0 || sectorColumns == 0)
        return false;
    // column and row are absolute sector numbers, turned into offsets from the first stored
    // sector.
    int const c = column - firstSectorColumn;
    int const r = row - firstSectorRow;
    if (c < 0 || c >= sectorColumns || r < 0 || r >= sectorRows)
        return false;
    CRectangleInt const& piece = sectorRects[r * sectorColumns + c];
    if (piece.width == 0 || piece.height == 0)
        return false;
    int32_t const sl = sectorArea.x, sr = sectorArea.x + sectorArea.width;
    int32_t const st = sectorArea.y, sb = sectorArea.y + sectorArea.height;
    // The result is the overlap of the piece and sectorArea and may have zero width while still
    // returning true: a piece spanning x 10 to 50 against an area spanning 60 to 100 gives left
    // and right both 60.
    int32_t const left = clampInt(piece.x, sl, sr);
    int32_t const right = clampInt(piece.x + piece.width, sl, sr);
    int32_t const top = clampInt(piece.y, st, sb);
    int32_t const bottom = clampInt(piece.y + piece.height, st, sb);
    area = CRectangleInt{left, top, right - left, bottom - top};
    return true;
}

} // namespace ziq
