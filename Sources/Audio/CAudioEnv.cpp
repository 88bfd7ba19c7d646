#include "Audio/CAudioEnv.h"

#include <sys/time.h>

#include "Core/Threads/CSyncObject.h"
#include "Platform/CPlatSystem.h"

namespace ziq {

namespace {

// ZIQ_NOISE_SEED fixes the seed, so that two instances (the module in a host
// and the framework's own) give the same output bit for bit.
uint32_t loadTimeSeed()
{
    uint32_t fixed = 0;
    if (CPlatSystem::environmentNumber("ZIQ_NOISE_SEED", fixed))
        return fixed;
    timeval now{};
    gettimeofday(&now, nullptr);
    int local = 0;
    return CAudioEnv::makeSeed(now.tv_sec, now.tv_usec, reinterpret_cast<uintptr_t>(&local));
}

} // namespace

std::atomic<uint32_t> CAudioEnv::rndinit{loadTimeSeed()};

uint32_t CAudioEnv::makeSeed(long long seconds, long long microseconds, uintptr_t address)
{
    auto const mixed = static_cast<uint32_t>((seconds % 1000) * 1000000 + microseconds);
    return mixed ^ static_cast<uint32_t>(address);
}

uint32_t CAudioEnv::takeSeed()
{
    return rndinit.fetch_add(1, std::memory_order_relaxed);
}

CObject* CAudioEnv::create()
{
    return new CAudioEnv;
}

void CAudioEnv::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioEnv::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

bool CAudioEnv::setSampleRate(double rate)
{
    CSyncKeeperSpin hold(spinLock);
    if (rate == sampleRate)
        return false;
    sampleRate = rate;
    return true;
}

} // namespace ziq
