// The page rows against the modules' own descriptions of their settings
// blocks (the field tables of dsp/SettingsFieldRows.h):
// a control bound to a field the module describes (by its row, or by the
// walkers' rule of a row that names none) carries the module's key and a
// range inside the module's (the very range, where the module says its range
// is the control's), and no saved control whose key a module reads is bound
// to a constant or a computed value without a store rule (its setting would
// then never reach the field). A control that carries the key of its field's
// table row itself instead of naming the row (pages/BlockFieldRow.h) repeats
// it, and is reported. The tables the test holds the rows to are every
// table of the product's list (engine/SettingsFieldTables.h) and the test's
// listed exceptions; a table of the tree (listed at build time by
// scripts/list-field-tables.py) that is in neither fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FieldTables.inc"
#include "WalkersTestSupport.h"
#include "engine/SettingsFieldTables.h"
#include "params/PString.h"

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

// One text field as its block's text table describes it.
struct TextField {
    std::string table;
    const char* begin = nullptr;
    size_t capacity = 0;
    std::string key;
    int32_t maxLength = 0;
};

// A block a table describes: its bytes in the settings record.
struct DescribedBlock {
    std::string table;
    const unsigned char* begin = nullptr;
    size_t size = 0;
};

struct Collector {
    std::vector<ModuleField> fields;
    std::vector<TextField> texts;
    std::vector<const void*> tables;  // the first row of each table collected
    std::vector<DescribedBlock> blocks;

    template <class Block>
    void textRows(const std::string& table, const Block& block, std::span<const TextFieldRow<Block>> rows)
    {
        tables.push_back(rows.data());
        blocks.push_back({table, bytes(&block), sizeof(Block)});
        // An array of texts: one text per slot, its key numbered by the slot.
        for (const TextFieldRow<Block>& row : rows) {
            for (size_t slot = 0; slot < row.count; ++slot) {
                char key[64];
                std::snprintf(key, sizeof key, row.key, static_cast<int>(slot));
                texts.push_back({table, row.text(block) + slot * row.capacity, row.capacity,
                                 row.count > 1 ? key : row.key, row.maxLength});
            }
        }
    }

    // A field row names its field only through its writer: the bytes that
    // differ between two writes of different values are the field's (one per
    // element of an array field, in element order). keyed: the table's keys
    // are this instance's (a table that serves several instances names the
    // keys and the control ranges of one, or of each with the keys written
    // with its keyNumber).
    template <class Block, size_t N>
    void fieldRows(const std::string& table, const Block& block, const FieldRow<Block> (&rows)[N],
                   bool keyed = true)
    {
        fieldRows(table, block, std::span<const FieldRow<Block>>(rows), keyed);
    }
    template <class Block>
    void fieldRows(const std::string& table, const Block& block, std::span<const FieldRow<Block>> rows,
                   bool keyed = true, int keyNumber = 0)
    {
        // Storage aligned for the block (some blocks are cache-line aligned).
        struct Storage {
            alignas(Block) unsigned char bytes[sizeof(Block)];
        };
        const auto a = std::make_unique<Storage>();
        const auto b = std::make_unique<Storage>();
        tables.push_back(rows.data());
        blocks.push_back({table, bytes(&block), sizeof(Block)});
        for (const FieldRow<Block>& row : rows) {
            std::memset(a->bytes, 0, sizeof(Block));
            std::memset(b->bytes, 0, sizeof(Block));
            Block* x = new (a->bytes) Block;
            Block* y = new (b->bytes) Block;
            row.assign(*x, 3.0);
            row.assign(*y, 5.0);
            std::vector<size_t> marks;
            for (size_t i = 0; i < sizeof(Block); ++i) {
                if (a->bytes[i] != b->bytes[i]) marks.push_back(i);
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
                    std::snprintf(key, sizeof key, row.key,
                                  keyNumber > 0 ? keyNumber : static_cast<int>(element));
                    f.key = array ? key : row.key;
                }
                f.ranged = row.ranged;
                // The control's range is the keyed instance's; the others'
                // controls stay inside the module's range.
                f.rangeIsTheControls = keyed && row.controlRange;
                f.low = keyed ? row.rangeLow() : row.low;
                f.high = keyed ? row.rangeHigh() : row.high;
                fields.push_back(f);
            }
        }
    }
};

// The tables the page rows are held to beyond the product's list of the
// blocks' tables: those of fields with two controls (a row per control)
// and the tables of the features whose controls' keys the walkers' rules
// route to a block of another feature's kind.
struct ListedException {
    const char* why;
    const void* rows;
};
const ListedException kListedExceptions[] = {
    {"two controls of the AGC's gate slowdown", kAgcGateLevelControls},
    {"two controls of the AGC's gate freeze", kAgcGateFreezeControls},
    {"the hole filler's controls on its spectral worker", kHoleFillerWorkerRows},
    {"the bass exciter's controls on its spectral worker", kBassExciterWorkerRows},
};

// Every block of the settings record that a module reads through a table
// (the product's list of them), and the listed exceptions.
Collector describe(const ProcessorSettings& s)
{
    Collector c;
    forEachSettingsFieldTable([&](const auto& table) {
        c.fieldRows(table.name, table.block(s), table.rows, table.keyed, table.keyNumber);
    });
    forEachSettingsTextTable([&](const auto& table) { c.textRows(table.name, table.block(s), table.rows); });
    // The AGC's gate fields, each with two controls: the AGC page's and
    // band 2's on the "Bands" page.
    const AgcEngineSubSettings& agcMain = field_tables::agcMainBand(s);
    const AgcEngineSettings& agcMainEngine = field_tables::agcMainEngine(s);
    c.fieldRows("agcGateLevel", agcMain, kAgcGateLevelControls);
    c.fieldRows("agcGateFreeze", agcMainEngine, kAgcGateFreezeControls);
    // The hole filler and the bass exciter hold their controls to their
    // own tables; the workers' table (in the list) holds their values.
    c.fieldRows("holeFillerWorker", s.holeFillerWorker, kHoleFillerWorkerRows);
    c.fieldRows("bassExciterWorker", s.bassExciterWorker, kBassExciterWorkerRows);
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

// The faults found: one line each.
struct Lockstep {
    std::vector<std::string> faults;
    int matched = 0;  // controls bound to a described field
    // Controls that repeat the key of their field's table row: table, key.
    std::vector<std::pair<std::string, std::string>> repeats;
    // Controls checked against the row of their own key: table, key.
    std::vector<std::pair<std::string, std::string>> keyed;
    // Controls whose range was held to a described field's: table, key.
    std::vector<std::pair<std::string, std::string>> held;
    // Text controls checked against their field's text row: table, key.
    std::vector<std::pair<std::string, std::string>> texts;
    // Saved controls bound into a described block that carry a key of their
    // own instead of naming their field's table row: table, key.
    std::vector<std::pair<std::string, std::string>> ownKeys;
};

// A saved control bound to `address` in a described block that does not
// name its table row (so its key is the row's own, whether or not the
// block's table has a row for the field).
void checkNamesItsRow(const ParameterRow& row, const std::string& key, const void* address,
                      const Collector& described, Lockstep& result)
{
    if (key.empty() || address == nullptr || row.namesTableRow) return;
    const unsigned char* at = bytes(address);
    for (const DescribedBlock& b : described.blocks) {
        if (at >= b.begin && at < b.begin + b.size) {
            result.ownKeys.emplace_back(b.table, key);
            return;
        }
    }
}

// One text control against the described text fields: `key` is its key,
// `text` its bound field, `maxLength` the length it takes. A control on a
// described text carries the row's key and length; a control that carries
// a row's key is on that row's field (a control on another described
// text is reported once, by that text's row).
void checkText(const ParameterRow& row, const std::string& key, const char* text, size_t maxLength,
               const Collector& described, Lockstep& result)
{
    auto on = [&](const TextField& f) {
        return text != nullptr && text >= f.begin && text < f.begin + f.capacity;
    };
    const bool onAText = std::any_of(described.texts.begin(), described.texts.end(), on);
    for (const TextField& f : described.texts) {
        const bool onField = on(f);
        const std::string where = "\"" + key + "\" (" + f.table + ")";
        if (onField) {
            result.texts.emplace_back(f.table, key);
            if (key != f.key) result.faults.push_back(where + " binds the text of \"" + f.key + "\"");
            if (maxLength != static_cast<size_t>(f.maxLength))
                result.faults.push_back(where + " takes " + std::to_string(maxLength) +
                                        " characters, the row " + std::to_string(f.maxLength));
            if (key == f.key && !row.namesTableRow) result.repeats.emplace_back(f.table, key);
        } else if (!onAText && !key.empty() && key == f.key) {
            result.faults.push_back(where + " is bound elsewhere than to its row's text");
        }
    }
}

// One control against the described fields: `key` is its saved key (empty:
// not saved), `address` its bound field (null: a constant or a computed
// value; `written` when a located field or a store rule writes it anyway).
void checkControl(const ParameterRow& row, const std::string& key, const void* address, size_t size,
                  bool written, const Collector& described, Lockstep& result)
{
    std::vector<std::string>& faults = result.faults;
    if (address == nullptr) {
        if (key.empty() || written) return;
        for (const ModuleField& f : described.fields) {
            if (f.key == key) {
                faults.push_back("\"" + key + "\" is bound to a constant, but " + f.table + " reads it");
                break;
            }
        }
        return;
    }
    const unsigned char* begin = bytes(address);
    const unsigned char* end = begin + size;
    // A field that several controls write has a row per control: the key
    // of any of them is the field's, and each control is held to its own
    // row.
    auto sameField = [](const ModuleField& a, const ModuleField& b) {
        return a.begin == b.begin && a.size == b.size;
    };
    auto keyOfTheField = [&](const ModuleField& f) {
        for (const ModuleField& g : described.fields) {
            if (sameField(f, g) && !g.key.empty() && g.key == key) return true;
        }
        return false;
    };
    std::vector<const ModuleField*> reported;  // fields whose keys the control does not carry
    bool matched = false;
    for (const ModuleField& f : described.fields) {
        if (f.begin + f.size <= begin || f.begin >= end) continue;
        matched = true;
        const std::string where = "\"" + key + "\" (" + f.table + ")";
        const bool ownKey = keyOfTheField(f);
        if (!f.key.empty() && !key.empty() && !ownKey) {
            bool again = false;
            for (const ModuleField* r : reported) again = again || sameField(*r, f);
            if (!again) faults.push_back(where + " binds the field of \"" + f.key + "\"");
            reported.push_back(&f);
        }
        if (!f.key.empty() && f.key == key) {
            result.keyed.emplace_back(f.table, key);
            if (!row.namesTableRow) result.repeats.emplace_back(f.table, key);
        }
        // Another control's row holds that control alone; a row without a
        // key (the module's range of a block whose controls have a table
        // of their own) holds every control of the field.
        const bool anotherControlsRow = ownKey && !f.key.empty() && f.key != key;
        if (f.ranged && hasRange(row) && !anotherControlsRow) {
            result.held.emplace_back(f.table, key);
            const double low = row.args.minimum, high = row.args.maximum;
            const float controlLow = static_cast<float>(low), controlHigh = static_cast<float>(high);
            const float moduleLow = static_cast<float>(f.low), moduleHigh = static_cast<float>(f.high);
            const bool same = controlLow == moduleLow && controlHigh == moduleHigh;
            // A module may floor a value the control lets reach zero
            // (a positive guard of a size, rate or divisor).
            const bool inside = (controlLow >= moduleLow || moduleLow > 0.0f) && controlHigh <= moduleHigh;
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

Lockstep lockstep(WalkedTree& walked)
{
    BuiltTree& tree = walked.tree;
    const Collector described = describe(*tree.settings);
    Lockstep result;
    const ParSet& set = *tree.parSet;
    for (size_t i = 0; i < set.creationOrder.size() && i < set.rowPositions.size(); ++i) {
        const RowPosition& at = set.rowPositions[i];
        Parameter* p = set.creationOrder[i];
        if (at.row == nullptr || p == nullptr) continue;
        const char* keyText = p->isSaved() ? p->shortKey() : nullptr;
        const Binding& bound = walked.walkers.boundField(i);
        RowContext context{*tree.parSet, tree.sources, set.conditions, at.index, at.outerIndex, p};
        if (const auto* text = dynamic_cast<const PString*>(p)) {
            const char* address = boundType(bound) == BoundType::Text
                                      ? static_cast<const char*>(boundAddress(bound, context))
                                      : nullptr;
            checkText(*at.row, p->shortKey(), address, text->maxLength(), described, result);
            checkNamesItsRow(*at.row, keyText ? keyText : "", address, described, result);
        }
        checkNamesItsRow(*at.row, keyText ? keyText : "", numberAddress(bound, context), described, result);
        checkControl(*at.row, keyText ? keyText : "", numberAddress(bound, context),
                     boundSize(boundType(bound)), isLocated(bound) || walked.walkers.storedByRule(i),
                     described, result);
    }
    return result;
}

// A small block with its table, and page rows of it: the rows that follow
// the table pass, each planted fault is reported.
struct alignas(64) PlantedBlock {
    float gain = 1.0f;
    int32_t count = 4;
    uint8_t on = 0;
    float depth = 0.5f;
    float gate = 0.0f;  // two controls write it
};

constexpr FieldRow<PlantedBlock> kPlantedFields[] = {
    fieldRow<&PlantedBlock::gain>("PlGain", 0.0, 2.0),
    fieldRow<&PlantedBlock::count>("PlCount", 1, 8).kept(),
    switchRow<&PlantedBlock::on>("PlOn"),
    fieldRow<&PlantedBlock::depth>("PlDepth", 0.0, 1.0).heldIn(-1.0, 2.0),
    fieldRow<&PlantedBlock::gate>("PlGateA", 0.0, 1.0),
    fieldRow<&PlantedBlock::gate>("PlGateB", 0.0, 1.0),
};

// A second feature that runs on a block of the same kind, with a table of
// its own over the first's rows: its own key and control range of the gain,
// the first's row of the depth.
constexpr FieldRow<PlantedBlock> secondFeatureControl(FieldRow<PlantedBlock> row, const char* key, double low,
                                                      double high)
{
    row.key = key;
    row.controlLow = low;
    row.controlHigh = high;
    row.controlRange = true;
    return row;
}
constexpr FieldRow<PlantedBlock> kPlantedSecondFeatureRows[] = {
    secondFeatureControl(kPlantedFields[0], "PlBGain", 0.5, 1.5),
    kPlantedFields[3],
};

// The same feature's table with its gain control wider than the range the
// module holds the gain in.
constexpr FieldRow<PlantedBlock> kPlantedWideSecondFeatureRows[] = {
    secondFeatureControl(kPlantedFields[0], "PlBGain", 0.5, 3.0),
};

ParameterRow plantedRow(RowClass cls, const char* key, double minimum, double maximum)
{
    ParameterRow row;
    row.cls = cls;
    row.key = key;
    row.args.minimum = minimum;
    row.args.maximum = maximum;
    return row;
}

}  // namespace

TEST(SettingsLockstep, PlantedRowsOutOfStepWithTheirTableAreReported)
{
    PlantedBlock block;
    Collector described;
    described.fieldRows("planted", block, kPlantedFields);
    struct Case {
        const char* what;
        ParameterRow row;
        const void* address;
        size_t size;
        bool written;
        const char* fault;  // null: in step
    };
    const Case cases[] = {
        {"in step", plantedRow(RowClass::Float, "PlGain", 0.0, 2.0), &block.gain, 4, true, nullptr},
        {"narrower than the module's range", plantedRow(RowClass::Float, "PlGain", 0.5, 1.5), &block.gain, 4,
         true, nullptr},
        {"a kept row's range repeated", plantedRow(RowClass::Int, "PlCount", 1, 8), &block.count, 4, true,
         nullptr},
        {"the control's range of a held row", plantedRow(RowClass::Float, "PlDepth", 0.0, 1.0), &block.depth,
         4, true, nullptr},
        {"a switch", plantedRow(RowClass::Bool, "PlOn", 0, 0), &block.on, 1, true, nullptr},
        {"wrong key", plantedRow(RowClass::Float, "PlGian", 0.0, 2.0), &block.gain, 4, true,
         "\"PlGian\" (planted) binds the field of \"PlGain\""},
        {"wider than the module's range", plantedRow(RowClass::Float, "PlGain", 0.0, 4.0), &block.gain, 4,
         true, "\"PlGain\" (planted) has the range 0..4, the module holds it in 0..2"},
        {"not the kept row's range", plantedRow(RowClass::Int, "PlCount", 1, 16), &block.count, 4, true,
         "\"PlCount\" (planted) has the range 1..16, the module gives 1..8"},
        {"the module's range of a held row", plantedRow(RowClass::Float, "PlDepth", -1.0, 2.0), &block.depth,
         4, true, "\"PlDepth\" (planted) has the range -1..2, the module gives 0..1"},
        {"bound to a constant", plantedRow(RowClass::Float, "PlDepth", 0.0, 1.0), nullptr, 0, false,
         "\"PlDepth\" is bound to a constant, but planted reads it"},
        {"a constant with a store rule", plantedRow(RowClass::Float, "PlDepth", 0.0, 1.0), nullptr, 0, true,
         nullptr},
        {"one control of a field with two", plantedRow(RowClass::Float, "PlGateA", 0.0, 1.0), &block.gate, 4,
         true, nullptr},
        {"the other control", plantedRow(RowClass::Float, "PlGateB", 0.0, 1.0), &block.gate, 4, true,
         nullptr},
        {"neither control's key", plantedRow(RowClass::Float, "PlGateC", 0.0, 1.0), &block.gate, 4, true,
         "\"PlGateC\" (planted) binds the field of \"PlGateA\""},
        {"a control wider than the field's range", plantedRow(RowClass::Float, "PlGateB", 0.0, 2.0),
         &block.gate, 4, true, "\"PlGateB\" (planted) has the range 0..2, the module holds it in 0..1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lockstep result;
        checkControl(c.row, c.row.key.text, c.address, c.size, c.written, described, result);
        if (c.fault == nullptr) {
            EXPECT_TRUE(result.faults.empty()) << result.faults.front();
        } else {
            ASSERT_EQ(result.faults.size(), 1u);
            EXPECT_EQ(result.faults[0], c.fault);
        }
    }
}

// Two blocks of one kind, described as the spectral worker's are: the
// first by the shared table, the second by its feature's table and by the
// shared rows without their keys.
TEST(SettingsLockstep, PlantedRowsOfASecondFeatureAreHeldToItsTable)
{
    PlantedBlock first;
    PlantedBlock second;
    Collector described;
    described.fieldRows("first", first, kPlantedFields);
    described.fieldRows("second", second, kPlantedSecondFeatureRows);
    described.fieldRows("second", second, kPlantedFields, false);
    struct Case {
        const char* what;
        ParameterRow row;
        const void* address;
        const char* fault;  // null: in step
    };
    const Case cases[] = {
        {"the second feature's control", plantedRow(RowClass::Float, "PlBGain", 0.5, 1.5), &second.gain,
         nullptr},
        {"the first feature's control", plantedRow(RowClass::Float, "PlGain", 0.0, 2.0), &first.gain,
         nullptr},
        {"a row the second table takes as it is", plantedRow(RowClass::Float, "PlDepth", 0.0, 1.0),
         &second.depth, nullptr},
        {"the first feature's key on the second's block", plantedRow(RowClass::Float, "PlGain", 0.5, 1.5),
         &second.gain, "\"PlGain\" (second) binds the field of \"PlBGain\""},
        {"the second feature's key on the first's block", plantedRow(RowClass::Float, "PlBGain", 0.0, 2.0),
         &first.gain, "\"PlBGain\" (first) binds the field of \"PlGain\""},
        {"a wrong key", plantedRow(RowClass::Float, "PlBGian", 0.5, 1.5), &second.gain,
         "\"PlBGian\" (second) binds the field of \"PlBGain\""},
        {"the first feature's range", plantedRow(RowClass::Float, "PlBGain", 0.0, 2.0), &second.gain,
         "\"PlBGain\" (second) has the range 0..2, the module gives 0.5..1.5"},
        {"wider than the second feature's range", plantedRow(RowClass::Float, "PlBGain", 0.25, 1.75),
         &second.gain, "\"PlBGain\" (second) has the range 0.25..1.75, the module gives 0.5..1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lockstep result;
        checkControl(c.row, c.row.key.text, c.address, 4, true, described, result);
        if (c.fault == nullptr) {
            EXPECT_TRUE(result.faults.empty()) << result.faults.front();
        } else {
            ASSERT_EQ(result.faults.size(), 1u) << (result.faults.empty() ? "" : result.faults.front());
            EXPECT_EQ(result.faults[0], c.fault);
        }
    }
}

// A control in step with its feature's own row is still held inside the
// range the module holds the field in.
TEST(SettingsLockstep, AFeatureControlWiderThanTheModulesRangeIsReported)
{
    PlantedBlock second;
    Collector described;
    described.fieldRows("second", second, kPlantedWideSecondFeatureRows);
    described.fieldRows("second", second, kPlantedFields, false);
    Lockstep result;
    checkControl(plantedRow(RowClass::Float, "PlBGain", 0.5, 3.0), "PlBGain", &second.gain, 4, true,
                 described, result);
    ASSERT_EQ(result.faults.size(), 1u);
    EXPECT_EQ(result.faults[0], "\"PlBGain\" (second) has the range 0.5..3, the module holds it in 0..2");
}

// A block's text fields, and text controls on them: a control in step
// with its row passes, each planted fault is reported.
struct PlantedTextBlock {
    char name[17] = "";
    char secret[33] = "";
};
constexpr TextFieldRow<PlantedTextBlock> kPlantedTextFields[] = {
    textRow<&PlantedTextBlock::name>("PlName", 16),
    textRow<&PlantedTextBlock::secret>("PlSecret", 32),
};

TEST(SettingsLockstep, PlantedTextRowsOutOfStepWithTheirTableAreReported)
{
    PlantedTextBlock block;
    char elsewhere[17] = "";
    Collector described;
    described.textRows("planted", block, std::span<const TextFieldRow<PlantedTextBlock>>(kPlantedTextFields));
    ParameterRow named;
    named.cls = RowClass::String;
    named.namesTableRow = true;
    struct Case {
        const char* what;
        const char* key;
        const char* text;
        size_t maxLength;
        const char* fault;  // null: in step
    };
    const Case cases[] = {
        {"in step", "PlName", block.name, 16, nullptr},
        {"the other row's key", "PlSecret", block.name, 16,
         "\"PlSecret\" (planted) binds the text of \"PlName\""},
        {"a key of its own", "PlNmae", block.name, 16, "\"PlNmae\" (planted) binds the text of \"PlName\""},
        {"a length of its own", "PlSecret", block.secret, 16,
         "\"PlSecret\" (planted) takes 16 characters, the row 32"},
        {"the row's key on another text", "PlName", elsewhere, 16,
         "\"PlName\" (planted) is bound elsewhere than to its row's text"},
        {"another key on another text", "PlOther", elsewhere, 16, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lockstep result;
        checkText(named, c.key, c.text, c.maxLength, described, result);
        if (c.fault == nullptr) {
            EXPECT_TRUE(result.faults.empty()) << result.faults.front();
        } else {
            ASSERT_EQ(result.faults.size(), 1u) << (result.faults.empty() ? "" : result.faults.front());
            EXPECT_EQ(result.faults[0], c.fault);
        }
    }
    // A text control that repeats its row's key instead of naming the row.
    ParameterRow repeated = named;
    repeated.namesTableRow = false;
    Lockstep result;
    checkText(repeated, "PlName", block.name, 16, described, result);
    ASSERT_EQ(result.repeats.size(), 1u);
    EXPECT_EQ(result.repeats[0].second, "PlName");
}

TEST(SettingsLockstep, APlantedRowThatRepeatsItsTableRowIsReported)
{
    PlantedBlock block;
    Collector described;
    described.fieldRows("planted", block, kPlantedFields);
    ParameterRow named = plantedRow(RowClass::Float, "PlGain", 0.0, 2.0);
    named.namesTableRow = true;
    struct Case {
        const char* what;
        ParameterRow row;
        const char* key;
        const void* address;
        bool repeats;
    };
    const Case cases[] = {
        {"the key and range repeated", plantedRow(RowClass::Float, "PlGain", 0.0, 2.0), "PlGain", &block.gain,
         true},
        {"a switch's key repeated", plantedRow(RowClass::Bool, "PlOn", 0, 0), "PlOn", &block.on, true},
        {"the row named", named, "PlGain", &block.gain, false},
        {"a key of its own", plantedRow(RowClass::Float, "PlGian", 0.0, 2.0), "PlGian", &block.gain, false},
        {"not saved", plantedRow(RowClass::Float, "PlGain", 0.0, 2.0), "", &block.gain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lockstep result;
        checkControl(c.row, c.key, c.address, 4, true, described, result);
        if (c.repeats) {
            ASSERT_EQ(result.repeats.size(), 1u);
            EXPECT_EQ(result.repeats[0].first, "planted");
            EXPECT_EQ(result.repeats[0].second, c.key);
        } else {
            EXPECT_TRUE(result.repeats.empty());
        }
    }
}

// Every table of the tree is in the product's list of tables (or one of
// the listed exceptions), and every table of the list is collected: a table
// added beside a settings block is checked without being named here.
// Every table row's key, control range, module range and default, one line
// each, as tests/data/field-table-rows.tsv lists them. A table row is the one
// description of its control and of what the module holds, so a range changed
// there moves the page, the module and a settings file's reach at once: the
// list makes such a change one that is made on purpose (write the list anew
// with VELORIN_WRITE_FIELD_TABLE_ROWS=1 and review its difference).
std::string fieldTableRowsListing()
{
    std::ostringstream out;
    out.precision(9);
    const auto list = [&](const char* table, const auto& rows) {
        for (const auto& row : rows) {
            out << table << '\t' << (row.key != nullptr ? row.key : "-") << '\t' << row.rangeLow() << ".."
                << row.rangeHigh() << '\t';
            if (row.held && row.ranged)
                out << row.low << ".." << row.high;
            else
                out << (row.ranged ? "finite" : "as is");
            out << '\t' << (row.hasDefault ? std::to_string(row.defaultValue) : std::string("-")) << '\t'
                << (row.cleaned ? "cleaned" : "own rules") << '\n';
        }
    };
#define VELORIN_TABLE_LISTING(Block, name) list(#name, name);
    VELORIN_FIELD_TABLES(VELORIN_TABLE_LISTING)
#undef VELORIN_TABLE_LISTING
    // The text tables: key and maximum length.
    const auto listTexts = [&](const char* table, const auto& rows) {
        for (const auto& row : rows) {
            out << table << '\t' << row.key << "\ttext of " << row.maxLength;
            if (row.count > 1) out << " in " << row.count << " slots";
            out << '\n';
        }
    };
#define VELORIN_TEXT_TABLE_LISTING(Block, name) listTexts(#name, name);
    VELORIN_TEXT_FIELD_TABLES(VELORIN_TEXT_TABLE_LISTING)
#undef VELORIN_TEXT_TABLE_LISTING
    return out.str();
}

TEST(SettingsLockstep, EveryTableRowIsTheOneTheListOfRowsNames)
{
    const std::string path = std::string(VELORIN_TEST_DATA) + "/field-table-rows.tsv";
    const std::string now = fieldTableRowsListing();
    if (std::getenv("VELORIN_WRITE_FIELD_TABLE_ROWS") != nullptr) {
        std::ofstream(path, std::ios::binary) << now;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream listed;
    listed << in.rdbuf();
    std::istringstream a(listed.str()), b(now);
    std::string was, is;
    int line = 0, differences = 0;
    std::string shown;
    while (true) {
        const bool moreWas = static_cast<bool>(std::getline(a, was));
        const bool moreIs = static_cast<bool>(std::getline(b, is));
        if (!moreWas && !moreIs) break;
        ++line;
        if (moreWas && moreIs && was == is) continue;
        if (++differences <= 10)
            shown += "line " + std::to_string(line) + ": listed \"" + (moreWas ? was : "") + "\", now \"" +
                     (moreIs ? is : "") + "\"\n";
    }
    EXPECT_EQ(differences, 0) << differences << " table row(s) differ from " << path << ":\n" << shown;
    EXPECT_GT(line, 500);
}

TEST(SettingsLockstep, EveryTableOfTheTreeIsInTheListOfTables)
{
    std::vector<const void*> listed;
    forEachSettingsFieldTable([&](const auto& table) { listed.push_back(table.rows.data()); });
    struct Table {
        const char* name;
        const void* rows;
    };
#define VELORIN_TABLE_ENTRY(Block, name) Table{#name, std::data(name)},
    const Table every[] = {VELORIN_FIELD_TABLES(VELORIN_TABLE_ENTRY)};
#undef VELORIN_TABLE_ENTRY
    EXPECT_GT(std::size(every), 30u);
    for (const Table& table : every) {
        const bool inList = std::find(listed.begin(), listed.end(), table.rows) != listed.end();
        const bool excepted = std::any_of(std::begin(kListedExceptions), std::end(kListedExceptions),
                                          [&](const ListedException& e) { return e.rows == table.rows; });
        EXPECT_TRUE(inList || excepted) << table.name << " is not in kSettingsFieldTables";
        EXPECT_FALSE(inList && excepted) << table.name << " is both listed and a listed exception";
    }
    // The text tables likewise.
    std::vector<const void*> listedTexts;
    forEachSettingsTextTable([&](const auto& table) { listedTexts.push_back(table.rows.data()); });
#define VELORIN_TEXT_TABLE_ENTRY(Block, name) Table{#name, std::data(name)},
    const Table everyText[] = {VELORIN_TEXT_FIELD_TABLES(VELORIN_TEXT_TABLE_ENTRY)};
#undef VELORIN_TEXT_TABLE_ENTRY
    for (const Table& table : everyText) {
        EXPECT_NE(std::find(listedTexts.begin(), listedTexts.end(), table.rows), listedTexts.end())
            << table.name << " is not in kSettingsTextTables";
    }
    WalkedTree walked;
    const Collector described = describe(*walked.tree.settings);
    for (const void* rows : listed)
        EXPECT_NE(std::find(described.tables.begin(), described.tables.end(), rows), described.tables.end());
    for (const void* rows : listedTexts)
        EXPECT_NE(std::find(described.tables.begin(), described.tables.end(), rows), described.tables.end());
}

// Every row of the text tables is the row of one text control, checked
// once by its key (the secret texts too, which are never saved).
TEST(SettingsLockstep, EveryTextRowIsTheRowOfOneControl)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    size_t rows = 0, texts = 0;
    forEachSettingsTextTable([&](const auto& table) {
        for (const auto& row : table.rows) {
            ++rows;
            // A row of an array of texts: one control per slot.
            for (size_t slot = 0; slot < row.count; ++slot, ++texts) {
                char key[64];
                std::snprintf(key, sizeof key, row.key, static_cast<int>(slot));
                const std::string slotKey = row.count > 1 ? key : row.key;
                size_t found = 0;
                for (const auto& checked : result.texts)
                    found += checked.first == table.name && checked.second == slotKey;
                EXPECT_EQ(found, 1u) << table.name << " " << slotKey;
            }
        }
    });
    EXPECT_GE(rows, 7u);
    // No other control is on a described text.
    EXPECT_EQ(result.texts.size(), texts);
}

// A saved control bound into a described block names its field's table
// row; a key of its own is reported, whether or not the table has a row
// for the field.
TEST(SettingsLockstep, APlantedControlWithAKeyOfItsOwnInADescribedBlockIsReported)
{
    PlantedBlock block;
    PlantedTextBlock texts;
    float elsewhere = 0.0f;
    Collector described;
    described.fieldRows("planted", block, kPlantedFields);
    described.textRows("plantedTexts", texts,
                       std::span<const TextFieldRow<PlantedTextBlock>>(kPlantedTextFields));
    ParameterRow named = plantedRow(RowClass::Float, "PlGain", 0.0, 2.0);
    named.namesTableRow = true;
    const ParameterRow own = plantedRow(RowClass::Float, "PlGain", 0.0, 2.0);
    struct Case {
        const char* what;
        const ParameterRow& row;
        const char* key;
        const void* address;
        const char* table;  // null: not reported
    };
    const Case cases[] = {
        {"the row named", named, "PlGain", &block.gain, nullptr},
        {"the key of its own", own, "PlGain", &block.gain, "planted"},
        {"a field the table has no row of", own, "PlOther", &block.gate + 1, "planted"},
        {"a text with a key of its own", own, "PlName", &texts.name[3], "plantedTexts"},
        {"not saved", own, "", &block.gain, nullptr},
        {"outside every described block", own, "PlElse", &elsewhere, nullptr},
        {"a constant", own, "PlGain", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lockstep result;
        checkNamesItsRow(c.row, c.key, c.address, described, result);
        if (c.table == nullptr) {
            EXPECT_TRUE(result.ownKeys.empty());
        } else {
            ASSERT_EQ(result.ownKeys.size(), 1u);
            EXPECT_EQ(result.ownKeys[0].first, c.table);
            EXPECT_EQ(result.ownKeys[0].second, c.key);
        }
    }
}

// The codec block: every saved control on it names its table row (the
// destination slots' and the GPO pins' too), and every row of its table
// is the row of its controls, once per slot the page makes (the multicast
// TTL for the first 30 slots; two slots in the VOP edition, whose port is
// a list).
TEST(SettingsLockstep, TheCodecControlsNameTheirTableRows)
{
    for (const bool vop : {false, true}) {
        SCOPED_TRACE(vop ? "VOP edition" : "standard edition");
        TreeOptions options;
        options.vop = vop;
        WalkedTree walked(options);
        const Lockstep result = lockstep(walked);
        std::string all;
        for (const auto& [table, key] : result.ownKeys)
            if (table == "codec" || table == "codecTexts") all += "\"" + key + "\" (" + table + ")\n";
        EXPECT_TRUE(all.empty()) << "controls on the codec block with a key of their own:\n" << all;
        for (const FieldRow<CodecDestinationSettings>& row : kCodecOutputFields) {
            // GPS time stamping is not on the VOP edition's pages.
            if (vop && std::strncmp(row.key, "CRVGPS", 6) == 0) continue;
            int slots = vop ? 2 : kCodecDestinations;
            if (std::strchr(row.key, '%') == nullptr) slots = 1;
            if (!vop && std::strcmp(row.key, "CRMT%03d") == 0) slots = 30;
            for (int slot = 0; slot < slots; ++slot) {
                char key[64];
                std::snprintf(key, sizeof key, row.key, slot);
                size_t keyed = 0;
                for (const auto& checked : result.keyed)
                    keyed += checked.first == "codec" && checked.second == key;
                EXPECT_EQ(keyed, 1u) << key;
            }
        }
    }
    EXPECT_STREQ(std::end(kCodecOutputFields)[-1].key, "GPOpin07");
}

TEST(SettingsLockstep, PageRowsNameTheirTableRows)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    std::string all;
    for (const auto& [table, key] : result.repeats) all += "\"" + key + "\" (" + table + ")\n";
    EXPECT_TRUE(all.empty()) << result.repeats.size() << " row(s) repeat their table row's key:\n" << all;
}

// Each of the AGC's two gate fields has two controls, the AGC page's and
// band 2's on the "Bands" page: both are held to their rows.
TEST(SettingsLockstep, BothControlsOfTheAgcGateFieldsAreChecked)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    for (const auto& [table, key] :
         {std::pair{"agcGateLevel", "Ag2Gat"}, std::pair{"agcGateLevel", "A2GSlw2"},
          std::pair{"agcGateFreeze", "Ag2GStp"}, std::pair{"agcGateFreeze", "A2GStp2"}}) {
        size_t found = 0;
        for (const auto& checked : result.keyed) found += checked.first == table && checked.second == key;
        EXPECT_EQ(found, 1u) << key;
    }
}

// Every control of the hole filler's and the bass exciter's tables is on
// their pages and held to its row there, once.
TEST(SettingsLockstep, TheSpectralFeaturesControlsAreChecked)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    auto checkedOnce = [&](const std::string& table, std::span<const FieldRow<SpectralWorkerSettings>> rows) {
        for (const FieldRow<SpectralWorkerSettings>& row : rows) {
            size_t found = 0;
            for (const auto& checked : result.keyed)
                found += checked.first == table && checked.second == row.key;
            EXPECT_EQ(found, 1u) << table << " " << row.key;
        }
    };
    checkedOnce("holeFillerWorker", kHoleFillerWorkerRows);
    checkedOnce("bassExciterWorker", kBassExciterWorkerRows);
}

// The band engine's kernel values: every control of the compressor after
// the AGC by its row's key, and the wideband compressor's and the bands'
// controls (keys of their own) by the rows' ranges, on every band record of
// the containers that run band engines.
TEST(SettingsLockstep, TheBandEngineKernelControlsAreChecked)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    for (const FieldRow<CompressorTypeSettings>& row : kBandEngineKernelRows) {
        size_t found = 0;
        for (const auto& checked : result.keyed)
            found += checked.first == "compressorType2" && checked.second == row.key;
        EXPECT_EQ(found, 1u) << row.key;
    }
    auto heldIn = [&](const std::string& table) {
        std::vector<std::string> keys;
        for (const auto& [t, key] : result.held)
            if (t == table) keys.push_back(key);
        return keys;
    };
    const std::vector<std::string> wideband = heldIn("compressorType1");
    EXPECT_EQ(wideband.size(), std::size(kBandEngineKernelRows) - 1);  // all but the switch
    EXPECT_NE(std::find(wideband.begin(), wideband.end(), "Si2Look"), wideband.end());
    const std::vector<std::string> multiband = heldIn("multiband1Band");
    const std::vector<std::string> natural = heldIn("naturalDynamicsBand");
    // Each band's kernel values but its switch and its RMS block size (a
    // constant); Natural Dynamics' look-ahead.
    EXPECT_EQ(multiband.size(), 12u * kMultibandMaxBands);
    EXPECT_EQ(natural.size(), size_t{kMultibandMaxBands});
    for (const std::string& key : {std::string("Mb3Lk1"), std::string("Mb3LmD9"), std::string("Mb3FAR05")})
        EXPECT_NE(std::find(multiband.begin(), multiband.end(), key), multiband.end()) << key;
}

// The multiband containers' blocks and the Low Level Boost's records:
// every row of their tables is the row of one control, checked once by its
// key; a table row no control names, or two controls of one key, fail.
TEST(SettingsLockstep, TheContainersAndLowLevelBoostControlsAreChecked)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    // The "Protect weird shapes" switches and the multiband compressors'
    // band "Monitor" switches have no settings entry: no saved key to check.
    const std::vector<std::string> unsaved = {"Mb3FlatP", "Mb5FlatP", "NDFlatPr"};
    const std::vector<std::string> unsavedFamilies = {"MbMon", "Mb5Mon"};
    auto isUnsaved = [&](const std::string& key) {
        return std::find(unsaved.begin(), unsaved.end(), key) != unsaved.end() ||
               std::any_of(unsavedFamilies.begin(), unsavedFamilies.end(),
                           [&](const std::string& family) { return key.rfind(family, 0) == 0; });
    };
    auto checkedOnce = [&](const std::string& table, const auto& rows) {
        for (const auto& row : rows) {
            if (isUnsaved(row.key)) continue;
            size_t found = 0;
            for (const auto& checked : result.keyed)
                found += checked.first == table && checked.second == row.key;
            EXPECT_EQ(found, 1u) << table << " " << row.key;
        }
    };
    checkedOnce("multiband1", kMultiband1Fields);
    checkedOnce("multiband2", kMultiband2Fields);
    checkedOnce("naturalDynamics", kNaturalDynamicsFields);
    checkedOnce("agcMultiband", kAgcContainerFields);
    checkedOnce("lowLevelBoostSub", kLowLevelBoostDetectorRows);
    checkedOnce("lowLevelBoost", kLowLevelBoostEngineRows);
}

// Each row of `rows` (the table `table` of the lockstep) names exactly one
// control by its key, and that control is held to the row's range where
// the row has one (`everyRowRanged`: every row must have one).
template <class Rows>
void expectEachRowCheckedOnce(const Lockstep& result, const std::string& table, const Rows& rows,
                              bool everyRowRanged)
{
    for (const auto& row : rows) {
        size_t keyed = 0, held = 0;
        for (const auto& checked : result.keyed) keyed += checked.first == table && checked.second == row.key;
        for (const auto& checked : result.held) held += checked.first == table && checked.second == row.key;
        EXPECT_EQ(keyed, 1u) << table << " \"" << row.key << "\"";
        EXPECT_EQ(held, everyRowRanged || row.ranged ? 1u : 0u) << table << " \"" << row.key << "\"";
    }
}

// The wideband compressor's records: every row of its three tables is the
// row of one control of its pages, checked once by its key and, where the
// row has a range, held to it (a row no control names, a control of
// another key on its field, or a control left without its range fail).
TEST(SettingsLockstep, TheWidebandCompressorControlsAreChecked)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    auto checkedOnce = [&](const std::string& table, const auto& rows) {
        expectEachRowCheckedOnce(result, table, rows, false);
    };
    checkedOnce("widebandCompressorDetector", kWidebandCompressorDetectorRows);
    checkedOnce("widebandCompressorEngine", kWidebandCompressorEngineRows);
    checkedOnce("widebandCompressorKernel", kWidebandCompressorKernelRows);
}

// The band arrays of Auto EQ and Bass EQ: each band's element row is the
// row of the control of that band, checked once by its key (numbered as the
// page numbers its bands, from 1) and held to its range; a key numbered
// from 0, a band the loop leaves out that the table names, or a loop
// without its table fail.
TEST(SettingsLockstep, TheAutoEqAndBassEqBandControlsAreChecked)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    auto checkedOnce = [&](const std::string& table, const auto& rows) {
        expectEachRowCheckedOnce(result, table, rows, true);
    };
    checkedOnce("autoEqBands", kAutoEqBandRows);
    checkedOnce("bassEqBands", kBassEqBandRows);
    // The keys carry the page's band numbers and padding.
    EXPECT_STREQ(kAutoEqBandRows[0].key, "NCMFrq01");
    EXPECT_STREQ(kAutoEqBandRows[9].key, "NCMSL 2");
    EXPECT_STREQ(kBassEqBandRows[8].key, "NCBFrq09");
    EXPECT_STREQ(std::end(kBassEqBandRows)[-1].key, "NCBTCR9");
}

// The band records of Multiband 1 and 2: the controls of every band of the
// nine are held to the row of their field in the container's band table
// (a band loop that lost its table, or a band the table is not listed on,
// fails).
TEST(SettingsLockstep, TheMultibandBandRecordControlsAreChecked)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    struct Case {
        const char* table;
        const char* key;  // without the band number
    };
    const Case cases[] = {
        {"multiband1Detector", "Mb3Thr0"},  // the threshold, keys in two digits
        {"multiband1Detector", "Mb3Lim0"}, {"multiband2Detector", "Mb5Thr"},
        {"multiband2Detector", "Mb5Lim"},  // the container's own limit range
        {"multiband1Engine", "Mb3RaM0"},   {"multiband2Engine", "Mb5RaM"},
        {"multiband2Engine", "M5GSpd"},  // a row of the shared band generator
    };
    for (const Case& c : cases) {
        size_t perBand = 0;
        for (int band = 0; band < kMultibandMaxBands; ++band) {
            const std::string key = c.key + std::to_string(band + 1);
            for (const auto& [table, k] : result.held) perBand += table == c.table && k == key;
        }
        EXPECT_EQ(perBand, size_t{kMultibandMaxBands}) << c.table << " " << c.key;
    }
}

// The controls of the bands' detector, engine and type records of
// Multiband 1 and 2: each row of the compressors' tables is the row of one
// control of every
// band, checked by its key written with the band's number and held to the
// row's range (a band whose control keeps a key of its own, a key numbered
// apart from the page's, or a row no control names fail).
TEST(SettingsLockstep, TheMultibandBandRecordsControlsAreCheckedOnEveryBand)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    auto everyBand = [&](const std::string& table, const auto& rows) {
        for (const auto& row : rows) {
            for (int band = 1; band <= kMultibandMaxBands; ++band) {
                char key[32];
                std::snprintf(key, sizeof key, row.key, band);
                size_t keyed = 0, held = 0;
                for (const auto& c : result.keyed) keyed += c.first == table && c.second == key;
                for (const auto& c : result.held) held += c.first == table && c.second == key;
                EXPECT_EQ(keyed, 1u) << table << " \"" << key << "\"";
                EXPECT_EQ(held, row.ranged ? 1u : 0u) << table << " \"" << key << "\"";
            }
        }
    };
    everyBand("multiband1Detector", kMultiband1BandDetectorRows);
    everyBand("multiband2Detector", kMultiband2BandDetectorRows);
    everyBand("multiband1EngineControls", kMultiband1BandEngineControls);
    everyBand("multiband2EngineControls", kMultiband2BandEngineControls);
    everyBand("multiband1BandControls", kMultiband1BandKernelControls);
    // The pages' numbering and padding, and the burst threshold's reach.
    struct Case {
        const char* table;
        const char* key;
    };
    const Case cases[] = {
        {"multiband1EngineControls", "bM3RS 9"},  {"multiband1EngineControls", "M4AThr01"},
        {"multiband2EngineControls", "M52SDPR4"}, {"multiband1BandControls", "Mb3FAR09"},
        {"multiband1EngineControls", "M4GTHo3"},  {"multiband2Detector", "M5GSlw9"},
    };
    for (const Case& c : cases) {
        size_t keyed = 0;
        for (const auto& k : result.keyed) keyed += k.first == c.table && k.second == c.key;
        EXPECT_EQ(keyed, 1u) << c.table << " " << c.key;
    }
    constexpr auto burst =
        fieldRowIn<kMultiband1BandKernelControls, &CompressorTypeSettings::fastAttackRatio>();
    EXPECT_EQ(burst.rangeLow(), 1.1);
    EXPECT_EQ(burst.rangeHigh(), 8.0);
}

// The band engine takes the detector record's values as the walkers leave
// them, held to their controls' ranges (dynamics/BandEngine.cpp,
// boundedValues): the band tables must keep the ratio at 1 and above and
// the times, levels and knee at 0 and above (a ratio below 1 would turn
// the curve's exponent around, a negative time its coefficients).
TEST(SettingsLockstep, TheBandDetectorRangesKeepTheBandEngineInItsDomain)
{
    using D = AgcEngineSubSettings;
    auto find = [](std::span<const FieldRow<D>> rows, void (*assign)(D&, double)) {
        for (const FieldRow<D>& r : rows)
            if (r.assign == assign) return &r;
        return static_cast<const FieldRow<D>*>(nullptr);
    };
    const std::pair<void (*)(D&, double), double> floors[] = {
        {&field_rows::assignField<&D::ratio>, 1.0},      {&field_rows::assignField<&D::attackMs>, 0.0},
        {&field_rows::assignField<&D::releaseMs>, 0.0},  {&field_rows::assignField<&D::threshold>, 0.0},
        {&field_rows::assignField<&D::knee>, 0.0},       {&field_rows::assignField<&D::gateLevel>, 0.0},
        {&field_rows::assignField<&D::limitLevel>, 0.0},
    };
    for (const auto rows : {std::span<const FieldRow<D>>(kMultiband1BandDetectorRows),
                            std::span<const FieldRow<D>>(kMultiband2BandDetectorRows)}) {
        for (size_t i = 0; i < std::size(floors); ++i) {
            const FieldRow<D>* row = find(rows, floors[i].first);
            ASSERT_NE(row, nullptr) << "field " << i;
            EXPECT_TRUE(row->ranged) << "field " << i;
            EXPECT_GE(row->rangeLow(), floors[i].second) << "field " << i;
            EXPECT_LE(row->rangeLow(), row->rangeHigh()) << "field " << i;
        }
    }
}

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

// The blocks of Multiband 1 and 2: every saved control on them names its
// table row (the band arrays of the band pages, the coupling matrix whose
// cells the walkers' rules locate and the Digital type's tweaks too; none
// of them is a field with two controls or a key a rule routes elsewhere),
// and the band arrays' rows carry the keys the pages number their bands
// with (from 1, in the pages' padding; the left slopes from band 2, the
// matrix cells by row and column).
TEST(SettingsLockstep, TheMultibandCompressorControlsNameTheirTableRows)
{
    WalkedTree walked;
    const Lockstep result = lockstep(walked);
    std::string all;
    size_t count = 0;
    for (const auto& [table, key] : result.ownKeys) {
        if (table != "multiband1" && table != "multiband2") continue;
        if (++count <= 20) all += "\"" + key + "\" (" + table + ")\n";
    }
    EXPECT_EQ(count, 0u) << "controls on the multiband compressors' blocks with a key of their own:\n" << all;

    using MS = MultibandSettings;
    struct Case {
        FieldRow<MS> row;
        const char* key;
    };
    const Case cases[] = {
        {fieldRowIn<kMultiband1Fields, &MS::lowerEdge, 0>(), "Mb3Frq01"},
        {fieldRowIn<kMultiband2Fields, &MS::lowerEdge, 8>(), "Mb5Frq09"},
        {fieldRowIn<kMultiband1Fields, &MS::leftSlope, 1>(), "Mb3StL2"},
        {fieldRowIn<kMultiband2Fields, &MS::rightSlope, 7>(), "Mb5StR8"},
        {fieldRowIn<kMultiband1Fields, &MS::couplingMatrix, 8, 0>(), "Mb3Cp9-1"},
        {fieldRowIn<kMultiband2Fields, &MS::couplingMatrix, 0, 8>(), "Mb5Cp1-9"},
        {fieldRowIn<kMultiband1Fields, &MS::peakBassPower, 8>(), "MB3PBP9"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.row.key, c.key);
}

// Every saved control bound into a described block names its field's
// table row, but for the named exceptions, which cannot name a row: no row
// can be the row of both controls of a field two controls write, and a
// key a walker's rule routes to another feature's block is that feature's.
TEST(SettingsLockstep, EveryControlOnADescribedBlockNamesItsTableRow)
{
    struct Exception {
        const char* table;
        const char* key;
        const char* why;
    };
    // The Sub Bass Boost's controls on its equaliser block: the walkers'
    // rules carry their values through steps of their own (its mode and
    // first band by the curve's steps, strength and reduction as the
    // block's scales), so no table row of the block is their field's.
    const Exception exceptions[] = {
        {"subBassBoostEq", "BEqPOn", "the mode, set by the rules' mode step"},
        {"subBassBoostEq", "BStPFrq1", "the first band's frequency, set by the rules' value step"},
        {"subBassBoostEq", "BStPQ1", "the first band's Q, set by the rules' value step"},
        {"subBassBoostEq", "BeqStre", "the effect strength, a scale of the block the rules write"},
        {"subBassBoostEq", "BEqDrop", "the reduction, a scale of the block the rules write"},
    };
    size_t exceptionsSeen = 0;
    for (const bool fm : {true, false}) {
        SCOPED_TRACE(fm ? "FM tree" : "tree without FM");
        TreeOptions options;
        options.fm = fm;
        WalkedTree walked(options);
        const Lockstep result = lockstep(walked);
        std::string all;
        size_t own = 0;
        for (const auto& [table, key] : result.ownKeys) {
            bool excepted = false;
            for (const Exception& e : exceptions) excepted = excepted || (table == e.table && key == e.key);
            exceptionsSeen += excepted;
            if (excepted) continue;
            all += "\"" + key + "\" (" + table + ")\n";
            ++own;
        }
        EXPECT_TRUE(all.empty()) << own << " control(s) with a key of their own:\n" << all;
        // An exception that names its row now is dropped from the list.
        EXPECT_EQ(exceptionsSeen, std::size(exceptions));
        exceptionsSeen = 0;
    }
}

}  // namespace velorin
