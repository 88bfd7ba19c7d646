#pragma once
// Fixtures of the layout tests: an update handler that records its reports,
// and shorthands for setting an area's variables directly.
#include <string>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Layout/CViewArea.h"

namespace ziqtest {

struct CReport {
    ziq::CRectangle total;
    ziq::CRectangle clip;
};

class CRecordingHandler : public ziq::CViewAreaUpdateHandler {
public:
    std::vector<CReport> reports;
    // Shared across handlers: the order in which areas reported.
    std::vector<std::string>* order = nullptr;
    std::string name;
    bool failNext = false;
    int compactCalls = 0;
    // Called from updateCompactSize, when set.
    void (*onCompact)(CRecordingHandler&) = nullptr;
    ziq::CViewArea* area = nullptr;

    explicit CRecordingHandler(std::string n = "", std::vector<std::string>* o = nullptr) : order(o), name(std::move(n))
    {
    }

    long handleViewAreaUpdate(const ziq::CRectangle& total, const ziq::CRectangle& clip) override
    {
        reports.push_back({total, clip});
        if (order)
            order->push_back(name);
        if (failNext) {
            failNext = false;
            return ziq::createErrorCode(0, "tests/UI", 1, ziq::getFullName(),
                                        ziq::CString("@ziqstr_test Report failed."));
        }
        return 0;
    }
    long updateCompactSize() override
    {
        ++compactCalls;
        if (onCompact)
            onCompact(*this);
        return 0;
    }
};

// Gives a slot a permanent value, as the arrangement's results would.
inline void setVar(ziq::CViewArea& a, ziq::CViewArea::EVariable slot, double v)
{
    a.expressionSystem->assignPermanentValue(a.variables[slot], v);
}

// Places an area at x, y with size w, h by permanent values.
inline void place(ziq::CViewArea& a, double x, double y, double w, double h)
{
    setVar(a, ziq::CViewArea::posX, x);
    setVar(a, ziq::CViewArea::posY, y);
    setVar(a, ziq::CViewArea::sizeX, w);
    setVar(a, ziq::CViewArea::sizeY, h);
}

inline bool near(const ziq::CRectangle& r, double x, double y, double w, double h, double tol = 1e-9)
{
    return r.isNear(ziq::CRectangle{x, y, w, h}, tol);
}

inline std::string text(const ziq::CRectangle& r)
{
    return std::string(r.operator ziq::CString().c_str());
}

} // namespace ziqtest
