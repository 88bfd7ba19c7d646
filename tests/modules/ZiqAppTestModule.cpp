// The start-up tests' module: its tables come from ZiqAppTestModule.list;
// this file only hands out one embedded block as it lies in the image.
#include "AppModuleProbe.h"

namespace ziq {
extern const unsigned char r_tests_data_resources_knob_bin[];
}

extern "C" __attribute__((visibility("default"))) unsigned char const* ziqAppKnobBlock()
{
    return ziq::r_tests_data_resources_knob_bin;
}
