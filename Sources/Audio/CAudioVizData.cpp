#include "Audio/CAudioVizData.h"

namespace ziq {

long CAudioVizData::store(COutputStream&) const { return 0; }
long CAudioVizData::load(CInputStream&) { return 0; }
CAudioVizData* CAudioVizData::copy(CAudioVizData const&) { return nullptr; }
long CAudioVizData::createAndLoad(CInputStream&, CPtrKeeper<CAudioVizData*>&) { return 0; }
void CAudioVizData::copyHeader(CAudioVizData const&) {}
long CAudioVizDataMeter::store(COutputStream&) const { return 0; }
long CAudioVizDataMeter::load(CInputStream&) { return 0; }
long CAudioVizDataInfo::store(COutputStream&) const { return 0; }
long CAudioVizDataInfo::load(CInputStream&) { return 0; }
void CAudioVizDataSpectrum::setBinCount(int) {}
long CAudioVizDataSpectrum::store(COutputStream&) const { return 0; }
long CAudioVizDataSpectrum::load(CInputStream&) { return 0; }
long CAudioVizDataRGB::store(COutputStream&) const { return 0; }
long CAudioVizDataRGB::load(CInputStream&) { return 0; }

} // namespace ziq
