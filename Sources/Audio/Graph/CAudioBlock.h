#pragma once
// Descriptor of one block of one channel, as producers publish it, data
// objects hold it and input ports merge it.
#include <cstdint>

#include "Audio/DSP/CDSPBlockManager.h"

namespace ziq {

struct CAudioBlock {
    // Channels per output port; a block identifier is port * 16 + channel.
    static constexpr int ChannelsPerPort = 16;
    // Identifiers run from 0 to MaxBlockIds - 1: two output ports.
    static constexpr int MaxBlockIds = 32;

    int32_t channel = 0;         // 0..15; a producer's output descriptor holds the identifier here
    int32_t channelGroup = 0;    // 0..31
    int32_t latency = 0;         // samples
    int32_t port = 0;            // producer's output port; source count in a merged channel
    CAudioBlock* next = nullptr; // summing list of merged channels
    dspblk data;                 // one reference per place that stores it

    static int makeId(int port, int channel) { return port * ChannelsPerPort + channel; }
    static int channelOfId(int id) { return id & (ChannelsPerPort - 1); }
    static int portOfId(int id) { return id >> 4; }
};

} // namespace ziq
