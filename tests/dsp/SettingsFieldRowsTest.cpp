// The settings-block table: the defaults it writes, the per-block copy it
// cleans (held rows clamp, kept rows only replace what is not finite,
// switches pass) and the row a page finds by its field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

namespace {

struct alignas(64) TableBlock {
    float level;
    float trim;
    int32_t count;
    int32_t mode;
    uint8_t on;
    float bands[3];

    TableBlock();
};

inline constexpr FieldRow<TableBlock> kTableBlockFields[] = {
    fieldRow<&TableBlock::level>("TbLevel", 0.0, 2.0).byDefault(1.0f),
    fieldRow<&TableBlock::trim>("TbTrim", -1.0, 1.0).kept().byDefault(0.25f),
    fieldRow<&TableBlock::count>("TbCount", 1, 8).heldIn(1, 64).byDefault(4),
    fieldRow<&TableBlock::mode>("TbMode", 0, 3).kept().byDefault(2),
    switchRow<&TableBlock::on>("TbOn").byDefault(1),
    fieldRow<&TableBlock::bands>("TbBand%d", -12.0, 12.0).byDefault(3.0f),
};

TableBlock::TableBlock()
{
    writeDefaults<TableBlock>(*this, kTableBlockFields);
}

}  // namespace

template <>
inline constexpr std::span<const FieldRow<TableBlock>> kFieldRows<TableBlock> = kTableBlockFields;

TEST(SettingsFieldRows, TheTableWritesTheDefaultsAndCleansTheCopy)
{
    const TableBlock defaults;
    EXPECT_EQ(defaults.level, 1.0f);
    EXPECT_EQ(defaults.trim, 0.25f);
    EXPECT_EQ(defaults.count, 4);
    EXPECT_EQ(defaults.mode, 2);
    EXPECT_EQ(defaults.on, 1);
    for (float b : defaults.bands) EXPECT_EQ(b, 3.0f);

    constexpr float inf = std::numeric_limits<float>::infinity();
    TableBlock live;
    live.level = 7.0f;                                        // held: clamped
    live.trim = 5.0f;                                         // kept: taken as it is
    live.count = 100;                                         // held in the module's range, not the control's
    live.mode = -9;                                           // kept
    live.on = 255;                                            // a switch passes
    live.bands[0] = std::numeric_limits<float>::quiet_NaN();  // not finite: the default
    live.bands[1] = -inf;
    live.bands[2] = -20.0f;
    const TableBlock copy = readSettings(live, kTableBlockFields);
    EXPECT_EQ(copy.level, 2.0f);
    EXPECT_EQ(copy.trim, 5.0f);
    EXPECT_EQ(copy.count, 64);
    EXPECT_EQ(copy.mode, -9);
    EXPECT_EQ(copy.on, 255);
    EXPECT_EQ(copy.bands[0], 3.0f);
    EXPECT_EQ(copy.bands[1], 3.0f);
    EXPECT_EQ(copy.bands[2], -12.0f);
    live.trim = inf;
    EXPECT_EQ(readSettings(live, kTableBlockFields).trim, 0.25f);
}

TEST(SettingsFieldRows, APageFindsTheRowOfItsField)
{
    constexpr FieldRow<TableBlock> count = fieldRowOf<&TableBlock::count>();
    static_assert(count.rangeLow() == 1 && count.rangeHigh() == 8);
    EXPECT_STREQ(count.key, "TbCount");
    EXPECT_EQ(count.low, 1);
    EXPECT_EQ(count.high, 64);
    constexpr FieldRow<TableBlock> level = fieldRowOf<&TableBlock::level>();
    static_assert(level.rangeLow() == 0.0 && level.rangeHigh() == 2.0 && level.held);
    EXPECT_STREQ(level.key, "TbLevel");
    constexpr FieldRow<TableBlock> trim = fieldRowOf<&TableBlock::trim>();
    static_assert(!trim.held && trim.rangeHigh() == 1.0);
    EXPECT_EQ(fieldRowOf<&TableBlock::on>().kind, FieldKind::Byte);
    EXPECT_EQ(fieldRowOf<&TableBlock::mode>().kind, FieldKind::Integer);
    EXPECT_EQ(fieldRowOf<&TableBlock::bands>().kind, FieldKind::Real);
}

}  // namespace velorin
