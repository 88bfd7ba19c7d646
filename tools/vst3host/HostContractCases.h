#pragma once
// What a host may rely on, played against fresh instances of one class:
// calls after terminate, no allocation inside process() from the first
// block, no value of the host's sent back to it, bypass and program through
// a state reload, mono into stereo, a reset at activation, no input bus and
// refused sample rates; process() on new threads, wild values to every
// parameter method and a state round trip bit for bit.
#include "Audio/VST/IPluginFactory.h"

namespace vst3host {

// Each check that does not hold is printed and counted (HostCheck.h).
void playContractCases(ziq::vst::IPluginFactory* factory, char const* classId);

} // namespace vst3host
