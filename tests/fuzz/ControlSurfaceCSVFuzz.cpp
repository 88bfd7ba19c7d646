// libFuzzer target: any bytes as the CSV file of "perform-csv-load" on a
// control surface, once in each table format, on the editor tree of the
// surface tests (real parameter bridges, a recording interface client). The
// layer never holds more points than its count parameter allows, and a load
// makes one undo step or none: every value change goes under the one record
// submitted.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "UI/Controls/Surface/ControlSurfaceEditSupport.h"

namespace {

// The count parameter's limit, and so the points a layer may hold.
constexpr int CSVFuzzMaxPoints = 8;

class CSVFuzzTree : public ziqtest::ControlSurfaceEditFixture {
public:
    void TestBody() override {}

    void start(std::string const& folder)
    {
        SetUp();
        path = folder + "/";
        for (int format : {1, 2}) {
            std::string const tag = "f" + std::to_string(format);
            ziq::CControlSurface* cs =
                makeSurface(("cs_" + tag).c_str(), {{"csv-table-format", std::to_string(format)}});
            std::vector<ziqtest::CSEditParam> params = {{"ui-param-count", {{2}}, 1, double(CSVFuzzMaxPoints)}};
            if (format == 1) {
                params.push_back({"ui-param-xy", {{100, 1, 1000, 2}}, 2, 20000.0});
            } else {
                params.push_back({"ui-param-x", {{100, 1000}}, 1, 20000.0});
                params.push_back({"ui-param-y", {{1, 2}}, 1, 100.0});
                params.push_back({"ui-param-bw", {{1, 1}}, 1, 10.0});
                params.push_back({"ui-param-dyn", {{0, 0}}, 1, 1.0, {0.25}});
                params.push_back({"ui-param-filter-mode", {{3, 3}}, 1, 10.0});
            }
            editLayer(cs, "l", {{"is-editable", "true"}}, params, tag);
            surfaces[format - 1] = cs;
        }
    }

    // One load of the file in one format; aborts on a broken promise.
    void load(int format)
    {
        ziq::CControlSurface* cs = surfaces[format - 1];
        connector->sent.clear();
        seen = 0;
        ziq::CAttributeMap m;
        m[ziq::CString("path")] = ziq::CString::fromUTF8(path.c_str());
        m[ziq::CString("filename")] = "chosen.csv";
        ziq::isError(cs->runEvent("perform-csv-load", m));

        if (cs->layers[0].pointCount < 0 || cs->layers[0].pointCount > CSVFuzzMaxPoints)
            std::abort();
        for (auto* b : bridges) {
            if (b->getElementCount(0) > CSVFuzzMaxPoints)
                std::abort();
        }
        int submits = 0, submitted = -2;
        std::vector<int> changes;
        for (auto const& line : sent()) {
            std::istringstream in(line);
            std::string what;
            int listener = 0, undo = 0;
            in >> what >> listener >> undo;
            if (what == "submit-undo-data") {
                ++submits;
                submitted = listener;
            } else if (what == "change-param") {
                changes.push_back(undo);
            }
        }
        if (submits > 1 || (!changes.empty() && submits != 1))
            std::abort();
        for (int undo : changes) {
            if (undo != submitted)
                std::abort();
        }
    }

private:
    std::string path;
    ziq::CControlSurface* surfaces[2] = {nullptr, nullptr};
};

CSVFuzzTree* csvFuzzTree = nullptr;
std::string csvFuzzFolder;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    if (!csvFuzzTree) {
        char folder[] = "/tmp/ziq-fuzz-csv-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        csvFuzzFolder = folder;
        csvFuzzTree = new CSVFuzzTree;
        csvFuzzTree->start(csvFuzzFolder);
    }
    std::string const file = csvFuzzFolder + "/chosen.csv";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        std::abort();
    std::fclose(out);
    csvFuzzTree->load(1);
    csvFuzzTree->load(2);
    return 0;
}
