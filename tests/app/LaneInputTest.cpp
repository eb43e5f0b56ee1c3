// The blocks the lanes hand to the chain do not depend on the lane count:
// through the program (delay measurement, then music that starts with
// digital silence), inline operation, one lane and four lanes give the chain
// the same blocks, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "InProcessRun.h"
#include "dsp/RateConverter.h"
#include "engine/ProcessingThread.h"

namespace velorin {

using namespace driver_test;

namespace {

// Frames of a 16-bit stereo WAV file at the internal scale, per channel.
std::vector<std::vector<float>> musicChannels(const std::string& name, size_t frames)
{
    const Bytes wav = readFile(std::string(VELORIN_TEST_DATA) + "/" + name);
    std::vector<std::vector<float>> out(2);
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            for (size_t i = 0; i < frames && at + 8 + 4 * i + 3 < wav.size(); ++i) {
                for (int c = 0; c < 2; ++c) {
                    int16_t s;
                    std::memcpy(&s, &wav[at + 8 + 4 * i + 2 * c], 2);
                    out[c].push_back(static_cast<float>(s));
                }
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

// Every block the chain receives, by where its input starts in the ring.
std::mutex blocksLock;
std::map<int32_t, std::vector<float>>* recorded = nullptr;

void recordChainBlock(ProcessingThread* lane, int32_t point)
{
    if (point != 1) return;
    const int32_t n = lane->params.processingLength;
    std::vector<float> block(lane->chainBlock, lane->chainBlock + n);
    block.insert(block.end(), lane->chainBlock + kProcessingBlockStride,
                 lane->chainBlock + kProcessingBlockStride + n);
    std::lock_guard<std::mutex> hold(blocksLock);
    if (recorded) (*recorded)[lane->outputPosition] = std::move(block);
}

// The blocks the chain receives while the program runs `frames` frames of
// music-b (32-bit float WAV in and out) on `lanes` lanes.
std::map<int32_t, std::vector<float>> chainBlocks(size_t frames, int32_t lanes)
{
    const std::vector<std::vector<float>> music = musicChannels("music-b.wav", frames);
    std::vector<double> samples;
    for (size_t i = 0; i < music[0].size(); ++i)
        for (int c = 0; c < 2; ++c) samples.push_back(music[c][i] / 32768.0);
    const std::string in = "lane-input-in.wav";
    const std::string out = "lane-input-out.wav";
    writeFile(in, makeWave(encodeSamples(samples, 32, true), 32, true, false).whole());

    std::map<int32_t, std::vector<float>> blocks;
    recorded = &blocks;
    ProcessingThread::blockProbe.store(recordChainBlock);
    EXPECT_EQ(runInProcess(in, out, lanes, [](Processor&) {}), 0);
    ProcessingThread::blockProbe.store(nullptr);
    recorded = nullptr;
    std::remove(in.c_str());
    std::remove(out.c_str());
    return blocks;
}

}  // namespace

TEST(LaneInput, ChainBlocksAreTheSameForEveryLaneCount)
{
    // The delay measurement's blocks, then the music's first second and a
    // half (its leading silence among them); well inside the input ring, so
    // that each block starts at its own place.
    constexpr size_t kFrames = 66150;
    const std::map<int32_t, std::vector<float>> inlineBlocks = chainBlocks(kFrames, 0);
    ASSERT_GT(inlineBlocks.size(), 40u);
    for (int32_t lanes : {1, 4}) {
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        const std::map<int32_t, std::vector<float>> blocks = chainBlocks(kFrames, lanes);
        // More lanes keep more blocks in flight at the end: the run then
        // hands over a few more blocks of its silent tail.
        ASSERT_GE(blocks.size(), inlineBlocks.size());
        int32_t differing = 0;
        for (const auto& [position, block] : inlineBlocks) {
            const auto it = blocks.find(position);
            ASSERT_NE(it, blocks.end()) << position;
            if (it->second == block) continue;
            double most = 0.0;
            for (size_t i = 0; i < block.size(); ++i)
                most = std::max(most, std::fabs(static_cast<double>(it->second[i]) - block[i]));
            if (++differing <= 3) ADD_FAILURE() << "block at " << position << " differs by up to " << most;
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace velorin
