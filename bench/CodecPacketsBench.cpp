// One second of the default codec stream through the packet tail of the
// sender: 94 data packets of 2,040 bytes, each protected (check value and
// AES-128), with four redundancy packets per 64 data packets, which are
// protected as well. "x_realtime" is the speed against real time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/RedundancyPackets.h"
#include "codec/StreamProtection.h"

namespace velorin {

namespace {

struct ProtectingSink {
    StreamEncryptor* encryptor;
    uint8_t buffer[kRedundancyBlockBytes + kRedundancyHeaderBytes + 1];
    size_t bytesSent = 0;
};

void protectAndCount(void* target, const uint8_t* data, size_t size, int64_t, int)
{
    auto& sink = *static_cast<ProtectingSink*>(target);
    std::memcpy(sink.buffer, data, size);
    sink.bytesSent += sink.encryptor->protectPacket(sink.buffer, size);
}

void BM_CodecPacketTail(benchmark::State& state)
{
    StreamKeyState keys;
    keys.protect = 1;
    keys.activeKey = "000102030405060708090a0b0c0d0e0f";
    StreamEncryptor encryptor(keys, nullptr);
    ProtectingSink sink{&encryptor, {}, 0};
    TrpState* trp = createTrpState(nullptr, {protectAndCount, &sink});
    std::vector<uint8_t> packet(kRedundancyBlockBytes + 1);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 29 + 7);
    uint64_t counter = 0;
    for (auto _ : state) {
        for (int n = 0; n < 94; ++n) {
            std::memcpy(sink.buffer, packet.data(), 2040);
            sink.bytesSent += encryptor.protectPacket(sink.buffer, 2040);
            collectDataPacket(*trp, packet.data(), 2040, 64, 4, 2, counter, 2040);
            counter += 2040;
        }
    }
    benchmark::DoNotOptimize(sink.bytesSent);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    releaseTrpState(trp);
}

}  // namespace

BENCHMARK(BM_CodecPacketTail)->Unit(benchmark::kMicrosecond);

}  // namespace velorin

#include <cstdlib>
#include <string>

#include "codec/CorvexContext.h"
#include "codec/CorvexOutput.h"
#include "codec/TrpSender.h"

#include <unistd.h>

namespace velorin {

namespace {

// The codec settings pass with all 100 slots unchanged, as the processing
// thread runs it every block once the destinations are up.
void BM_CodecApplySettingsUnchanged(benchmark::State& state)
{
    CorvexSystem system(std::string("/tmp/velorin-bench-codec-log"), 0);
    auto settings = std::make_unique<CodecDestinationSettings>();
    settings->enabled = 1;
    CorvexOutput output(system, *settings);
    output.applySettings();
    output.applySettings();
    for (auto _ : state) benchmark::DoNotOptimize(output.applySettings(true));
}

}  // namespace

BENCHMARK(BM_CodecApplySettingsUnchanged)->Unit(benchmark::kMicrosecond);

// One second of the default stream through the whole sender: the queue,
// the send thread's protection and a UDP destination on loopback (no rate
// limit), with the redundancy packets of the group state.
void BM_CodecSenderToLoopback(benchmark::State& state)
{
    CorvexSystem system(std::string("/tmp/velorin-bench-codec-log"), 0);
    system.context().streamKeys.activeKey = "000102030405060708090a0b0c0d0e0f";
    system.context().streamKeys.protect = 1;
    system.createController();
    TRPSender& sender = system.controller()->sender;
    sender.addDestination("127.0.0.1", "9", 1, 0, "", false, "");
    for (int i = 0; i < 500; ++i) {
        int listed = 0;
        sender.forEachDestination([&](int32_t, Networking::UdpDestination&) { ++listed; });
        if (listed > 0) break;
        usleep(2000);
    }
    std::vector<uint8_t> packet(2040);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 29 + 7);
    uint64_t counter = 0;
    for (auto _ : state) {
        for (int n = 0; n < 94; ++n) {
            while (sender.queued() > 200) usleep(50);
            sender.send(packet.data(), packet.size(), static_cast<int64_t>(counter), TRP::Data);
            collectDataPacket(*sender.trpState(), packet.data(), packet.size(), 64, 4, 2, counter, 2040);
            counter += 2040;
        }
        while (sender.queued() != 0) usleep(50);
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CodecSenderToLoopback)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace velorin
