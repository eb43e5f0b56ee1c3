#include "codec/TrpSender.h"

#include "codec/CorvexContext.h"
#include "codec/Gf256.h"

namespace velorin {

namespace {

void sendRedundancy(void* target, const uint8_t* data, size_t size, int64_t value, int priority)
{
    static_cast<TRPSender*>(target)->send(data, size, value, priority);
}

}  // namespace

TRPSender::TRPSender(CorvexContext& context) : TRPSender(context, std::random_device{}())
{}

TRPSender::TRPSender(CorvexContext& context, uint32_t seed) : Networking::Sender(context), random_(seed)
{
    trp_ = createTrpState(&context, {sendRedundancy, this});
    randomizeFrameCounter();
}

TRPSender::~TRPSender()
{
    releaseTrpState(trp_);
    releaseGf256Tables();
}

void TRPSender::send(const uint8_t* data, uint64_t size, int64_t, int priority)
{
    enqueue(data, static_cast<size_t>(size), priority);
}

void TRPSender::randomizeFrameCounter()
{
    uint32_t r = 0;
    {
        std::lock_guard<std::mutex> hold(randomLock_);
        r = static_cast<uint32_t>(random_()) >> 1;
    }
    frameCounter = static_cast<uint64_t>(static_cast<double>(kFrameCounterPeriod) * (1.0 / 2147483647.0) *
                                         static_cast<double>(r));
}

}  // namespace velorin
