// The page rows against the modules' own descriptions of their settings
// blocks (the row tables of settings/SettingRows.h and dsp/SettingsFieldRows.h,
// the ranged float tables of dsp/SettingsRead.h and the clipper's key table):
// a control bound to a field the module describes (by its row, or by the
// walkers' rule of a row that names none) carries the module's key and a
// range inside the module's (the very range, where the module says its range
// is the control's), and no saved control whose key a module reads is bound
// to a constant or a computed value without a store rule (its setting would
// then never reach the field).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "WalkersTestSupport.h"
#include "modules/spectral/SpectralWorker.h"

namespace velorin {

namespace {

// One field as a module describes it, located in the test's settings record.
struct ModuleField {
    std::string table;
    const unsigned char* begin = nullptr;  // the field, or one byte of it
    size_t size = 0;
    std::string key;  // empty: the module names no key
    bool ranged = false;
    bool rangeIsTheControls = false;  // a range the control must repeat exactly
    double low = 0.0;
    double high = 0.0;
};

const unsigned char* bytes(const void* p)
{
    return static_cast<const unsigned char*>(p);
}

struct Collector {
    std::vector<ModuleField> fields;

    // keyed: the table's keys are this instance's (a table that serves
    // several instances names the keys of one).
    template <class Block>
    void settingRows(const std::string& table, const Block& block, std::span<const SettingRow<Block>> rows)
    {
        for (const SettingRow<Block>& row : rows) {
            ModuleField f;
            f.table = table;
            if (row.flag) {
                f.begin = bytes(&(block.*row.flag));
                f.size = sizeof(uint8_t);
            } else if (row.integer) {
                f.begin = bytes(&(block.*row.integer));
                f.size = sizeof(int32_t);
                f.ranged = true;
            } else {
                f.begin = bytes(&(block.*row.real));
                f.size = sizeof(float);
                f.ranged = true;
            }
            f.key = row.key ? row.key : "";
            f.rangeIsTheControls = row.use == RangeUse::Kept;
            f.low = row.minimum;
            f.high = row.maximum;
            fields.push_back(f);
        }
    }

    // A field row names its field only through its writer: the bytes that
    // differ between two writes of different values are the field's (one per
    // element of an array field, in element order).
    template <class Block, size_t N>
    void fieldRows(const std::string& table, const Block& block, const FieldRow<Block> (&rows)[N],
                   bool keyed = true)
    {
        fieldRows(table, block, std::span<const FieldRow<Block>>(rows), keyed);
    }
    template <class Block>
    void fieldRows(const std::string& table, const Block& block, std::span<const FieldRow<Block>> rows,
                   bool keyed = true)
    {
        std::vector<unsigned char> a(sizeof(Block)), b(sizeof(Block));
        for (const FieldRow<Block>& row : rows) {
            std::memset(a.data(), 0, a.size());
            std::memset(b.data(), 0, b.size());
            Block* x = new (a.data()) Block;
            Block* y = new (b.data()) Block;
            row.assign(*x, 3.0);
            row.assign(*y, 5.0);
            std::vector<size_t> marks;
            for (size_t i = 0; i < sizeof(Block); ++i) {
                if (a[i] != b[i]) marks.push_back(i);
            }
            x->~Block();
            y->~Block();
            ASSERT_FALSE(marks.empty()) << table << " row " << (row.key ? row.key : "(no key)");
            const bool array = row.key != nullptr && std::strchr(row.key, '%') != nullptr;
            for (size_t element = 0; element < marks.size(); ++element) {
                ModuleField f;
                f.table = table;
                f.begin = bytes(&block) + marks[element];
                f.size = 1;
                if (keyed && row.key != nullptr) {
                    char key[64];
                    std::snprintf(key, sizeof key, row.key, static_cast<int>(element));
                    f.key = array ? key : row.key;
                }
                f.ranged = true;
                f.low = row.low;
                f.high = row.high;
                fields.push_back(f);
            }
        }
    }

    template <class Block, size_t N>
    void rangedRows(const std::string& table, const Block& block, const RangedField<Block> (&rows)[N])
    {
        for (const RangedField<Block>& row : rows) {
            ModuleField f;
            f.table = table;
            f.begin = bytes(&(block.*row.field));
            f.size = sizeof(float);
            f.ranged = true;
            f.low = row.low;
            f.high = row.high;
            fields.push_back(f);
        }
    }

    void clipperKeys(const std::string& table, const ClipperSettings& block)
    {
        for (int32_t i = 0; i < kClipperSettingsKeyCount; ++i) {
            const ClipperSettingsKey& row = kClipperSettingsKeys[i];
            ModuleField f;
            f.table = table;
            std::visit(
                [&](auto member) {
                    f.begin = bytes(&(block.*member));
                    f.size = sizeof(block.*member);
                },
                row.field);
            f.key = row.key;
            fields.push_back(f);
        }
    }
};

// Every block of the settings record that a module reads through a table.
Collector describe(const ProcessorSettings& s)
{
    Collector c;
    c.settingRows<DeclipperSettings>("declipper", s.declipper, DeclipperSettings::rows());
    c.settingRows<DequantizerSettings>("dequantizer", s.dequantizer, DequantizerSettings::rows());
    c.settingRows<DelossifierSettings>("delossifier", s.delossifier, DelossifierSettings::rows());
    c.settingRows<DehummerSettings>("dehummer1", s.dehummer1, DehummerSettings::rows());
    c.fieldRows("bandpass", s.bandpass, kBandpassFields);
    c.fieldRows("lowLatencyPhaseRotator", s.lowLatencyPhaseRotator, kLowLatencyPhaseRotatorFields);
    c.fieldRows("phaseRotation", s.phaseRotation, kPhaseRotatorFields);
    c.fieldRows("oldMultiband", s.oldMultiband, kOldMultibandFields);
    // Tables that serve several instances carry the keys of the first.
    c.fieldRows("mainEqualizer", s.mainEqualizer, kEqualizerFields);
    c.fieldRows("subBassBoostEq", s.subBassBoostEq, kEqualizerFields, false);
    c.fieldRows("equalizer3", s.equalizer3, kEqualizerFields, false);
    c.fieldRows("equalizerBlock1", s.equalizerBlock1, kEqualizerFields, false);
    c.fieldRows("equalizerBlock2", s.equalizerBlock2, kEqualizerFields, false);
    for (int i = 0; i < 2; ++i)
        c.fieldRows("noiseGate" + std::to_string(i), s.noiseGate[i], kNoiseGateFields, i == 0);
    c.fieldRows("noiseGate3", s.noiseGate3, kNoiseGateFields, false);
    for (int i = 0; i < 4; ++i)
        c.fieldRows("stereo" + std::to_string(i), s.stereo[i], kStereoProcessorFields, i == 0);
    c.fieldRows("highsWorker", s.highsWorker, spectralWorkerFieldRows());
    c.fieldRows("holeFillerWorker", s.holeFillerWorker, spectralWorkerFieldRows(), false);
    c.fieldRows("bassExciterWorker", s.bassExciterWorker, spectralWorkerFieldRows(), false);
    c.rangedRows("bassBoost", s.bassBoost, kBassBoostFloatRows);
    c.rangedRows("bassClipper", s.bassClipper, kBassClipperFloatRows);
    // Immersive Bass and the legacy bass boost run the Basstardizer on
    // their blocks; True Bass reads one record per band.
    c.rangedRows<BasstardizerSettings>("immersiveBass", s.immersiveBass, kBasstardizerFloatRows);
    c.rangedRows<BasstardizerSettings>("legacyBassBoost", s.legacyBassBoost, kBasstardizerFloatRows);
    for (int i = 0; i < 2; ++i)
        c.rangedRows("trueBassBand" + std::to_string(i), s.trueBass.bands[i], kTrueBassBandRows);
    c.rangedRows("bassExciter", s.bassExciter, kBassExciterFloatRows);
    c.rangedRows("agc", s.agc, kAgcFloatRows);
    c.rangedRows("phaseDelay", s.phaseDelay, kPhaseDelayFloatRows);
    c.rangedRows("stftLimiter", s.stftLimiter, kStftLimiterModuleFloatRows);
    c.rangedRows("finalLimiter", s.finalLimiter, kFinalLimiterFloatRows);
    c.rangedRows("stereoDelay", s.stereoDelay, kStereoDelayFloatRows);
    c.rangedRows("highsCrossover", s.highsCrossover, kHighsExciterFloatRows);
    c.rangedRows("voiceDetection", s.analFmDe, kVoiceDetectionFloatRows);
    c.rangedRows("fmHissRemover", s.fmHissRemover, kFmHissRemoverFloatRows);
    for (int i = 0; i < 2; ++i)
        c.rangedRows("stereoClip" + std::to_string(i), s.stereoClip[i], kBrillianceFloatRows);
    c.clipperKeys("laneClipper", s.laneClipper);
    return c;
}

size_t boundSize(BoundType type)
{
    switch (type) {
    case BoundType::Byte: return 1;
    case BoundType::Int32:
    case BoundType::Float: return 4;
    case BoundType::Int64: return 8;
    default: return 0;
    }
}

// The storage of a bound number field (a text has none here).
const void* numberAddress(const Binding& b, const RowContext& c)
{
    return boundType(b) == BoundType::Text ? nullptr : boundAddress(b, c);
}

bool hasRange(const ParameterRow& row)
{
    switch (row.cls) {
    case RowClass::Float:
    case RowClass::FloatDb:
    case RowClass::FloatInvDisp:
    case RowClass::FloatRev:
    case RowClass::Int: return row.args.minimum < row.args.maximum;
    default: return false;
    }
}

// The faults of one tree: one line each.
struct Lockstep {
    std::vector<std::string> faults;
    int matched = 0;  // controls bound to a described field
};

Lockstep lockstep(WalkedTree& walked)
{
    BuiltTree& tree = walked.tree;
    const Collector described = describe(*tree.settings);
    Lockstep result;
    std::vector<std::string>& faults = result.faults;
    const ParSet& set = *tree.parSet;
    for (size_t i = 0; i < set.creationOrder.size() && i < set.rowPositions.size(); ++i) {
        const RowPosition& at = set.rowPositions[i];
        Parameter* p = set.creationOrder[i];
        if (at.row == nullptr || p == nullptr) continue;
        const ParameterRow& row = *at.row;
        const char* keyText = p->isSaved() ? p->shortKey() : nullptr;
        const std::string key = keyText ? keyText : "";
        const Binding& bound = walked.walkers.boundField(i);
        RowContext context{*tree.parSet, tree.sources, set.conditions, at.index, at.outerIndex, p};
        const void* address = numberAddress(bound, context);
        if (address == nullptr) {
            if (key.empty() || isLocated(bound) || walked.walkers.storedByRule(i)) continue;
            for (const ModuleField& f : described.fields) {
                if (f.key == key) {
                    faults.push_back("\"" + key + "\" is bound to a constant, but " + f.table + " reads it");
                    break;
                }
            }
            continue;
        }
        const unsigned char* begin = bytes(address);
        const unsigned char* end = begin + boundSize(boundType(bound));
        bool matched = false;
        for (const ModuleField& f : described.fields) {
            if (f.begin + f.size <= begin || f.begin >= end) continue;
            matched = true;
            const std::string where = "\"" + key + "\" (" + f.table + ")";
            if (!f.key.empty() && !key.empty() && f.key != key)
                faults.push_back(where + " binds the field of \"" + f.key + "\"");
            if (f.ranged && hasRange(row)) {
                const double low = row.args.minimum, high = row.args.maximum;
                const float controlLow = static_cast<float>(low), controlHigh = static_cast<float>(high);
                const float moduleLow = static_cast<float>(f.low), moduleHigh = static_cast<float>(f.high);
                const bool same = controlLow == moduleLow && controlHigh == moduleHigh;
                // A module may floor a value the control lets reach zero
                // (a positive guard of a size, rate or divisor).
                const bool inside = (controlLow >= moduleLow || moduleLow > 0.0f) &&
                                    controlHigh <= moduleHigh;
                if (f.rangeIsTheControls ? !same : !inside) {
                    char text[160];
                    std::snprintf(text, sizeof text, " has the range %g..%g, the module %s %g..%g", low, high,
                                  f.rangeIsTheControls ? "gives" : "holds it in", f.low, f.high);
                    faults.push_back(where + text);
                }
            }
        }
        if (matched) ++result.matched;
    }
    return result;
}

}  // namespace

TEST(SettingsLockstep, PageRowsRepeatTheModulesKeysAndRanges)
{
    for (const bool fm : {true, false}) {
        SCOPED_TRACE(fm ? "FM tree" : "tree without FM");
        TreeOptions options;
        options.fm = fm;
        WalkedTree walked(options);
        const Lockstep result = lockstep(walked);
        std::string all;
        for (const std::string& f : result.faults) all += f + "\n";
        EXPECT_TRUE(result.faults.empty()) << result.faults.size() << " row(s) out of step:\n" << all;
        // The check saw the module-described fields of the pages.
        EXPECT_GT(result.matched, 300);
    }
}

}  // namespace velorin
