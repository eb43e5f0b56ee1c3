// The one module shape: what the construction rows prepare and the chain
// steps call. Each family's module classes are checked beside their tests
// (ModuleShapeTest.cpp in the family's test folder).
#include <gtest/gtest.h>

#include "dsp/BlockContract.h"

namespace velorin {
namespace {

struct ShapedModule {
    bool prepare(const BlockSpec&) { return true; }
    void process(const BlockContext&) noexcept {}
    void reset() {}
};

struct ProcessMayThrow {
    bool prepare(const BlockSpec&) { return true; }
    void process(const BlockContext&) {}
    void reset() {}
};

struct PrepareSaysNothing {
    void prepare(const BlockSpec&) {}
    void process(const BlockContext&) noexcept {}
    void reset() {}
};

struct NoReset {
    bool prepare(const BlockSpec&) { return true; }
    void process(const BlockContext&) noexcept {}
};

static_assert(BlockModule<ShapedModule>);
static_assert(!BlockModule<ProcessMayThrow>, "process must not throw");
static_assert(!BlockModule<PrepareSaysNothing>, "prepare says whether the module got its storage");
static_assert(!BlockModule<NoReset>);

TEST(BlockModule, TheChainSpecCoversEveryPlanarBlock)
{
    const BlockSpec spec = chainBlockSpec();
    EXPECT_EQ(spec.channels, 2);
    EXPECT_EQ(spec.maxBlockLength, kChainBlockStride);
    EXPECT_EQ(spec.sampleRate, 0.0f);  // the lane sets it before each block
}

}  // namespace
}  // namespace velorin
