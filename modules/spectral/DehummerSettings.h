// Settings block of the dehummer, with the training data a settings load
// stores for its two instances and the requests and answers the walks
// carry between the page and the dehummer.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

constexpr int kDehummerBins = 4224;

struct DehummerInstanceRecord {
    int32_t length;  // block length the data was learned with; 0 = no data
    int32_t overlap;
    int32_t channels;
    int32_t rate;  // Hz; 0 matches any rate
    uint8_t valid;
    float minimum[2][kDehummerBins];
    float mean[2][kDehummerBins];
    float sigma[2][kDehummerBins];
};

// The parameters of the dehummer: what its table describes and the module
// copies once per block.
struct DehummerParameters {
    uint8_t enable;              // PnEnable
    uint8_t difference;          // PnDiff
    uint8_t collect;             // PnCollec and PnColle2: training
    float minMedianPosition;     // PnAnMMP
    float ignoreLowest;          // PnAnILV
    float ignoreHighest;         // PnAnIHV
    float minMultiplier;         // PnMiMul
    float avgMultiplier;         // PnAvMul
    float sigmaMultiplier;       // PnSiMul
    float sigmaSteepness;        // PnSiStp
    uint8_t continuousLearning;  // PnCont
    float continuousTime;        // PnCLTime, seconds

    DehummerParameters();
};

// The rank and trim shares index the sorted history and the learning time
// sizes it: clamped.
inline constexpr FieldRow<DehummerParameters> kDehummerFields[] = {
    switchRow<&DehummerParameters::enable>("PnEnable").byDefault(0),
    switchRow<&DehummerParameters::difference>("PnDiff").byDefault(0),
    switchRow<&DehummerParameters::collect>("PnCollec").byDefault(0),
    fieldRow<&DehummerParameters::minMedianPosition>("PnAnMMP", 0.0f, 1.0f).byDefault(0.1f),
    fieldRow<&DehummerParameters::ignoreLowest>("PnAnILV", 0.0f, 0.5f).byDefault(0.1f),
    fieldRow<&DehummerParameters::ignoreHighest>("PnAnIHV", 0.0f, 0.5f).byDefault(0.1f),
    fieldRow<&DehummerParameters::minMultiplier>("PnMiMul", 0.25f, 2.0f).kept().byDefault(1.0f),
    fieldRow<&DehummerParameters::avgMultiplier>("PnAvMul", 0.25f, 2.0f).kept().byDefault(1.0f),
    fieldRow<&DehummerParameters::sigmaMultiplier>("PnSiMul", 0.0f, 5.0f).kept().byDefault(3.0f),
    fieldRow<&DehummerParameters::sigmaSteepness>("PnSiStp", 0.0f, 1.0f).kept().byDefault(0.5f),
    switchRow<&DehummerParameters::continuousLearning>("PnCont").byDefault(0),
    fieldRow<&DehummerParameters::continuousTime>("PnCLTime", 0.1, 0.5).byDefault(0.3f),
};
template <>
inline constexpr std::span<const FieldRow<DehummerParameters>> kFieldRows<DehummerParameters> =
    kDehummerFields;
// The training switch's second control ("add to existing training data"),
// whose key is not the switch row's.
inline constexpr FieldRow<DehummerParameters> kDehummerCollectAddControls[] = {
    switchRow<&DehummerParameters::collect>("PnColle2"),
};

inline DehummerParameters::DehummerParameters()
{
    writeDefaults<DehummerParameters>(*this, kDehummerFields);
}

// What the dehummer learned and answered, kept by the dehummer and
// published field by field; the repair section's walk carries it into the
// settings block (which the dehummer only reads) for the page, the model's
// checks and the settings.
struct DehummerStatus {
    uint8_t dataReady = 0;      // its arrays hold an analysis result
    uint8_t valid = 0;          // the latest block's format matched them
    uint8_t trainingEnded = 0;  // the training stopped by itself while `collect` stays set
    uint8_t clearTaken = 0;     // the block's clear request count last taken
    uint8_t loadTaken = 0;      // the block's loaded-data count last taken
};

struct alignas(64) DehummerSettings : DehummerParameters {
    // Per instance: the clear requests so far (the "Clear training data"
    // button's walk raises it; the dehummer forgets its data when it
    // differs from the count it took last).
    uint8_t clearRequest[2];
    // The training data a settings load stores; the dehummer takes it when
    // externalData (the loads so far) moved.
    DehummerInstanceRecord instance[2];
    // Instance 0's learned data is usable: what the dehummer answered, as
    // the walk carries it (a clear sets it to 0, a load to 1).
    uint8_t dataReady;
    uint8_t externalData[2];

    // Constructed zeroed (the record is large), then given its defaults.
    DehummerSettings()
    {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        setDefaults();
    }

    // The parameters from the table; the requests, the instance records
    // and the flags cleared.
    void setDefaults();
    // The rows of the parameters (keys, defaults, ranges).
    static std::span<const FieldRow<DehummerParameters>> rows() { return kDehummerFields; }
    // The parameters as the dehummer takes them, once per block.
    DehummerParameters read() const { return readSettings<DehummerParameters>(*this, kDehummerFields); }
};

}  // namespace velorin
