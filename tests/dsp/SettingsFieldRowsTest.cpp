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

// A block that is no plain record (a member with a copy of its own): only
// the rows' fields are read; a number row holds infinities at its ends.
struct OwnCopy {
    int32_t copies = 0;
    OwnCopy() = default;
    OwnCopy(const OwnCopy& other) : copies(other.copies + 1) {}
    OwnCopy& operator=(const OwnCopy& other)
    {
        copies = other.copies + 1;
        return *this;
    }
};

struct alignas(64) FieldsBlock {
    OwnCopy curve;
    float depth = 0.5f;
    float weight[2] = {1.0f, 2.0f};
    uint8_t on = 0;
    float unread = 7.0f;
};

inline constexpr FieldRow<FieldsBlock> kFieldsBlockRows[] = {
    fieldRow<&FieldsBlock::depth>("FbDepth", 0.0, 1.0),
    numberRow<&FieldsBlock::weight>("FbWeight%d", 0.0, 10.0),
    switchRow<&FieldsBlock::on>("FbOn"),
};

TEST(SettingsFieldRows, ABlockThatIsNoPlainRecordIsReadFieldByField)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    FieldsBlock live;
    live.depth = inf;
    live.weight[0] = std::numeric_limits<float>::quiet_NaN();
    live.weight[1] = inf;
    live.on = 3;
    live.unread = 9.0f;
    FieldsBlock out;
    out.unread = 4.0f;
    readSettingsFields(live, out, kFieldsBlockRows);
    EXPECT_EQ(out.depth, 0.5f);       // not finite: the default
    EXPECT_EQ(out.weight[0], 1.0f);   // not a number: the default
    EXPECT_EQ(out.weight[1], 10.0f);  // an infinity: held
    EXPECT_EQ(out.on, 3);
    EXPECT_EQ(out.unread, 4.0f);  // no row: out's own
    EXPECT_EQ(out.curve.copies, 0);
    live.weight[1] = -inf;
    readSettingsFields(live, out, kFieldsBlockRows);
    EXPECT_EQ(out.weight[1], 0.0f);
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

namespace {
// A second owner's table of the same block type, and one row of it alone:
// other control ranges than kTableBlockFields' over the same fields.
inline constexpr FieldRow<TableBlock> kOtherOwnerFields[] = {
    plainRow<&TableBlock::level>("OoLevel", 0.5, 1.5),
    fieldRow<&TableBlock::count>("OoCount", 2, 6).heldIn(0, 100),
};
inline constexpr FieldRow<TableBlock> kOtherOwnerTrimRow = plainRow<&TableBlock::trim>(nullptr, -0.5, 0.5);
}  // namespace

TEST(SettingsFieldRows, AModuleHoldsAValueByTheRowItNames)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The named table's control range, not the block's own table's; a value
    // that is not finite takes the field's default (1), held too.
    struct Case {
        float level;
        float read;  // readInRowOf
        float held;  // heldInRowOf (a NaN passes)
    };
    const Case cases[] = {
        {0.75f, 0.75f, 0.75f}, {0.25f, 0.5f, 0.5f}, {1.75f, 1.5f, 1.5f},
        {inf, 1.0f, 1.5f},     {-inf, 1.0f, 0.5f},  {nan, 1.0f, nan},
    };
    for (const Case& c : cases) {
        TableBlock block;
        block.level = c.level;
        EXPECT_EQ((readInRowOf<kOtherOwnerFields, &TableBlock::level>(block)), c.read) << c.level;
        const float held = heldInRowOf<kOtherOwnerFields, &TableBlock::level>(block);
        if (std::isnan(c.held))
            EXPECT_TRUE(std::isnan(held));
        else
            EXPECT_EQ(held, c.held) << c.level;
    }
    // A row with a module range of its own: the control's range holds.
    TableBlock block;
    block.count = 50;
    EXPECT_EQ((heldInRowOf<kOtherOwnerFields, &TableBlock::count>(block)), 6);
    EXPECT_EQ((readInRowOf<kOtherOwnerFields, &TableBlock::count>(block)), 6);
    // One row named alone; a default (0.25) inside its range.
    block.trim = nan;
    EXPECT_EQ((readInRowOf<kOtherOwnerTrimRow, &TableBlock::trim>(block)), 0.25f);
    block.trim = -3.0f;
    EXPECT_EQ((readInRowOf<kOtherOwnerTrimRow, &TableBlock::trim>(block)), -0.5f);
    // Two tables agree on a field's range or not.
    static_assert(!sameControlRange<&TableBlock::level, kTableBlockFields, kOtherOwnerFields>());
    static_assert(sameControlRange<&TableBlock::level, kOtherOwnerFields, kOtherOwnerFields>());
    static_assert(fieldRowIn<kOtherOwnerTrimRow, &TableBlock::trim>().rangeHigh() == 0.5);
}

}  // namespace velorin
