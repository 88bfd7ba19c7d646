// libFuzzer target: the graphic data readers (palettes, image sets, fonts,
// brush sets) over any bytes, read from memory (layers and stamps point into
// the bytes) and from a file (they are copied). The first byte picks the
// kind, the path and the interface scale. A set that loads is drawn into a
// small bitmap (every image layer, a stroke with every brush, every colour's
// ramp), so drawing meets whatever a reader lets through; then it is stored
// and must load again as it stored.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Streams/CDataSet.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Graphics/CBrushSet.h"
#include "Other/Graphics/CFont.h"
#include "Other/Graphics/CImageSet.h"
#include "Other/Graphics/CPalette.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace {

std::unique_ptr<ziq::CDataSet> makeSet(int kind)
{
    switch (kind) {
    case 0:
        return std::make_unique<ziq::CPalette>();
    case 1:
        return std::make_unique<ziq::CImageSet>();
    case 2:
        return std::make_unique<ziq::CFont>();
    default:
        return std::make_unique<ziq::CBrushSet>();
    }
}

// One scratch file per process, replaced for every input.
std::string const& scratchPath()
{
    static std::string const path = [] {
        char const* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/ziq-gfx-fuzz-XXXXXX";
        int fd = mkstemp(name.data());
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { unlink(scratchPath().c_str()); });
        return name;
    }();
    return path;
}

bool writeScratch(uint8_t const* data, size_t size)
{
    FILE* file = std::fopen(scratchPath().c_str(), "wb");
    if (!file)
        return false;
    bool const ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

void drawImages(ziq::CImageSet const& set, ziq::CLinearBitmap& bitmap, ziq::CColor const& colour)
{
    ziq::CRectangleInt const clip{0, 0, bitmap.getWidth(), bitmap.getHeight()};
    for (int n = 0; n < set.getImageCount(); ++n) {
        ziq::CImage const* image = set.getImage(n);
        if (!image)
            continue;
        for (int l = 0; l < image->getLayerCount(); ++l) {
            ziq::CImageLayer const* layer = image->getLayer(l);
            bitmap.drawImageLayer(layer, n % 40 - 8, n / 40 % 40 - 8, clip, &colour, 0.75, false);
            bitmap.drawImageLayer(layer, 3, 5, clip, &colour, 1.0, true);
        }
    }
}

void drawBrushes(ziq::CBrushSet const& set, ziq::CLinearBitmap& bitmap, ziq::CColor const& colour)
{
    ziq::CRectangleInt const clip{0, 0, bitmap.getWidth(), bitmap.getHeight()};
    ziq::CPoint const points[] = {{-4.0, 3.5}, {30.25, 40.75}, {70.0, 10.0}, {20.0, 20.0}};
    for (int i = 0; i < set.getBrushCount(); ++i)
        bitmap.drawPolyLine(points, 4, 1, 2, set.getBrush(i), clip, &colour, 200, 0.9);
}

void drawColours(ziq::CPalette const& palette, ziq::CLinearBitmap& bitmap)
{
    ziq::CRectangleInt const rect{2, 2, 8, 8};
    int shade = 0;
    for (auto it = palette.getColors().begin(); it != palette.getColors().end(); ++it) {
        bitmap.drawFilledRect(rect, &it->value, shade, 0.5);
        shade = (shade + 37) & 255;
    }
    for (auto it = palette.getGroups().begin(); it != palette.getGroups().end(); ++it)
        (void)palette.findColor(it->key, 0.5);
}

void exercise(int kind, ziq::CDataSet& set, ziq::CLinearBitmap& bitmap)
{
    ziq::CColor grey;
    ziq::CPalette::assignFallbackGrey(grey);
    if (kind == 0)
        drawColours(static_cast<ziq::CPalette&>(set), bitmap);
    else if (kind == 3)
        drawBrushes(static_cast<ziq::CBrushSet&>(set), bitmap, grey);
    else
        drawImages(static_cast<ziq::CImageSet&>(set), bitmap, grey);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    int const kind = data[0] & 3;
    bool const fromFile = (data[0] & 4) != 0;
    double const scales[] = {1.0, 0.8, 1.25, 3.0};
    ziq::LocalSettings.uiScale = scales[data[0] >> 3 & 3];
    ++data;
    --size;

    std::unique_ptr<ziq::CDataSet> set = makeSet(kind);
    long code;
    if (fromFile) {
        if (!writeScratch(data, size))
            return 0;
        code = set->loadSet(ziq::CString(scratchPath().c_str()));
    } else {
        ziq::CMemoryReader in(data, static_cast<int>(size));
        code = set->loadSetFromStream(&in);
    }
    if (ziq::isError(code))
        return 0;

    ziq::CLinearBitmap bitmap;
    if (ziq::isError(bitmap.resize(64, 48)))
        std::abort();
    exercise(kind, *set, bitmap);

    // What a loaded set stores, a reader takes back, and it stores the same.
    ziq::CDataSet::ByteBuffer stored;
    if (ziq::isError(set->storeSet(stored)))
        return 0;
    std::unique_ptr<ziq::CDataSet> again = makeSet(kind);
    if (ziq::isError(again->loadSet(stored)))
        std::abort();
    ziq::CDataSet::ByteBuffer second;
    if (ziq::isError(again->storeSet(second)) || second.getSize() != stored.getSize())
        std::abort();
    exercise(kind, *again, bitmap);
    return 0;
}
