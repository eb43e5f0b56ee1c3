// Settings block of one spectral worker. The two variant bytes, set once at
// construction, choose the feature: both clear for the highs exciter,
// variantA for the spectral hole filler, variantB for the bass exciter.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) SpectralWorkerSettings {
    uint8_t on = 0;       // HiyfOn / DLPrHole / BEOn
    uint8_t diff = 0;     // HiyfDiff / BEDiff
    float volume = 1.0f;  // HiyfVol / DLPrHoVo / BEVol
    float tuning[7] = {1.5f, 100.0f, 24.0f, 5.0f, 0.3f, 160.0f, 1.0f};
    uint8_t one_band = 0;                        // Hiyf008
    uint8_t x4 = 0;                              // HiyfX4
    int32_t shape_width = 32;                    // HiyfSW
    float shape_distance = 0.5f;                 // HiyfSD
    uint8_t shape_collect_immediately = 1;       // HiyfBLOC
    float start_at_freq_1 = 11025.0f;            // HiyfSF / BESF, Hz
    float start_at_freq_2 = 9200.0f;             // HiyfEF / BEEF / DLHF, Hz
    uint8_t highpass_detection_delossifier = 1;  // HiyfHpMp
    float peak_distance_multiplier = 2.5f;       // HiyfPDM
    float peak_distance_maximum = 1000.0f;       // HiyfPDX, Hz
    int32_t before_mb = 2;                       // HiyfBefM: chain position 0, 1 or 2
    uint8_t variantA = 0;
    uint8_t variantB = 0;
    float spectralhole_threshold = 5.0f;   // DLPrHoTh
    int32_t reconstruct_top_type = 1;      // DLPrHoT2
    uint8_t slow_up = 1;                   // DLPrHoTS
    uint8_t slow_up_flutter = 1;           // DLPrHoTF
    uint8_t slow_up_flutter_stronger = 0;  // DLPrHFTS
    uint8_t second_gain = 0;               // the hole filler also applies the boost row
    uint8_t unit_weights = 0;              // the hole filler's re-applied gains are all 1
    uint8_t detect_mp3 = 1;                // DLPrDMP3
    float maximum_gap_size = 0.3f;         // DLPrHoGp
    float background_noise = 0.001f;       // DLPrHoBg
    uint8_t show_histograms = 0;           // DLPrHist
    uint8_t harmonic_limits_on = 1;
    // Bass exciter curve, index 0 for the 2nd harmonic, 1 for the 3rd.
    float original_mul_start[2] = {1.0f, 1.0f};         // BEyXOSM2, BEyXOSM3
    float original_mul_mid1[2] = {0.03125f, 0.03125f};  // BEyXO1M2, BEyXO1M3
    float original_mul_mid2[2] = {0.03125f, 0.0f};      // BEyXO2M2, BEyXO2M3
    float original_mul_end[2] = {0.0f, 0.0f};
    float original_start_freq[2] = {200.0f, 150.0f};  // BEyXOSF2, BEyXOSF3
    float original_mid1_freq[2] = {400.0f, 250.0f};   // BEyXO1F2, BEyXO1F3
    float original_mid2_freq[2] = {4500.0f, 300.0f};  // BEyXO2F2, BEyXO2F3
    float original_end_freq[2] = {5000.0f, 300.0f};   // BEyXOEF2, BEyXOEF3
    float phase_shift[2] = {0.0f, 0.0f};              // bEyXInv2, bEyXInv3, units of pi
    uint8_t filter_on = 0;
    float filter_threshold = 4.0f;
    float filtered_mul_start = 0.0f;
    float filtered_mul_end = 1.0f;
    float filtered_start_freq = 6000.0f;
    float filtered_end_freq = 9000.0f;
    uint8_t swap_channels = 0;                 // BEXSwp
    int32_t extreme_quality = 1;               // BEXXQ
    float voice_effect = 1.0f;                 // BEVoic
    float harmonic_volume[2] = {0.5f, 0.25f};  // BEyXV2, BEyXV3

    // Factory values for the feature the variant bytes select; the variant
    // bytes themselves are kept.
    void setDefaults()
    {
        SpectralWorkerSettings d = SpectralWorkerSettings();
        d.variantA = variantA;
        d.variantB = variantB;
        d.on = variantA;
        if (variantA) {
            d.volume = 1.41f;
            d.shape_distance = 0.25f;
            d.start_at_freq_1 = 800.0f;
            d.start_at_freq_2 = 600.0f;
        } else if (variantB) {
            d.start_at_freq_1 = 0.0f;
            d.start_at_freq_2 = 0.0f;
            d.phase_shift[0] = 0.5f;
        }
        *this = d;
    }
};

// What a call reads of its block: non-finite floats take the factory value,
// counts and frequencies stay inside what the tables can hold. The keys
// and the controls' ranges are those of the pages of the feature that has
// the field (the highs exciter's where more than one has it); the hole
// filler's and the bass exciter's own keys and ranges of the fields they
// share with the highs exciter are their tables' below. An element of the
// bass exciter's curve arrays is a setting of its own (2: the 2nd harmonic,
// 3: the 3rd), one row each.
inline constexpr FieldRow<SpectralWorkerSettings> kSpectralWorkerFields[] = {
    switchRow<&SpectralWorkerSettings::on>("HiyfOn"),
    switchRow<&SpectralWorkerSettings::diff>("HiyfDiff"),
    switchRow<&SpectralWorkerSettings::one_band>("Hiyf008"),
    switchRow<&SpectralWorkerSettings::x4>("HiyfX4"),
    switchRow<&SpectralWorkerSettings::shape_collect_immediately>("HiyfBLOC"),
    switchRow<&SpectralWorkerSettings::highpass_detection_delossifier>("HiyfHpMp"),
    switchRow<&SpectralWorkerSettings::slow_up>("DLPrHoTS"),
    switchRow<&SpectralWorkerSettings::slow_up_flutter>("DLPrHoTF"),
    switchRow<&SpectralWorkerSettings::slow_up_flutter_stronger>("DLPrHFTS"),
    switchRow<&SpectralWorkerSettings::detect_mp3>("DLPrDMP3"),
    switchRow<&SpectralWorkerSettings::show_histograms>("DLPrHist"),
    switchRow<&SpectralWorkerSettings::filter_on>("BEyFiOn"),
    switchRow<&SpectralWorkerSettings::swap_channels>("BEXSwp"),
    fieldRow<&SpectralWorkerSettings::reconstruct_top_type>("DLPrHoT2", -2147483648.0, 2147483647.0),
    fieldRow<&SpectralWorkerSettings::volume>("HiyfVol", 0, 1).heldIn(0.0, 16.0),
    fieldRow<&SpectralWorkerSettings::shape_width>("HiyfSW", 1, 1024).heldIn(8.0, 1024.0),
    fieldRow<&SpectralWorkerSettings::shape_distance>("HiyfSD", 0, 1).heldIn(0.1, 4.0),
    fieldRow<&SpectralWorkerSettings::start_at_freq_1>("HiyfSF", 200, 20000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::start_at_freq_2>("HiyfEF", 200, 20000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::peak_distance_multiplier>("HiyfPDM", 1, 4).heldIn(-1.0e6, 1.0e6),
    fieldRow<&SpectralWorkerSettings::peak_distance_maximum>("HiyfPDX", 100, 5000).heldIn(-1.0e9, 1.0e9),
    fieldRow<&SpectralWorkerSettings::before_mb>("HiyfBefM", 0.0, 2.0),
    fieldRow<&SpectralWorkerSettings::spectralhole_threshold>("DLPrHoTh", 1, 10).heldIn(-1.0e6, 1.0e6),
    fieldRow<&SpectralWorkerSettings::maximum_gap_size>("DLPrHoGp", 0, 1).heldIn(-1.0e6, 1.0e6),
    fieldRow<&SpectralWorkerSettings::background_noise>("DLPrHoBg", 0, 1).heldIn(1.0e-9, 1.0e6),
    fieldRow<&SpectralWorkerSettings::original_mul_start, 0>("BEyXOSM2", 0, 1).heldIn(-1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::original_mul_start, 1>("BEyXOSM3", 0, 1).heldIn(-1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::original_mul_mid1, 0>("BEyXO1M2", 0, 1).heldIn(-1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::original_mul_mid1, 1>("BEyXO1M3", 0, 1).heldIn(-1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::original_mul_mid2, 0>("BEyXO2M2", 0, 1).heldIn(-1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::original_mul_mid2, 1>("BEyXO2M3", 0, 1).heldIn(-1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::original_mul_end>("BEyXOEM%d", -1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::original_start_freq, 0>("BEyXOSF2", 0, 10000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::original_start_freq, 1>("BEyXOSF3", 0, 10000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::original_mid1_freq, 0>("BEyXO1F2", 0, 10000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::original_mid1_freq, 1>("BEyXO1F3", 0, 10000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::original_mid2_freq, 0>("BEyXO2F2", 0, 10000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::original_mid2_freq, 1>("BEyXO2F3", 0, 10000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::original_end_freq, 0>("BEyXOEF2", 0, 10000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::original_end_freq, 1>("BEyXOEF3", 0, 10000).heldIn(0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::phase_shift, 0>("bEyXInv2", -1, 1).heldIn(-1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::phase_shift, 1>("bEyXInv3", -1, 1).heldIn(-1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::filter_threshold>("BEyFiTh", -1.0e6, 1.0e6),
    fieldRow<&SpectralWorkerSettings::filtered_mul_start>("BEyFiMS", -1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::filtered_mul_end>("BEyFiME", -1.0e3, 1.0e3),
    fieldRow<&SpectralWorkerSettings::filtered_start_freq>("BEyFiSF", 0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::filtered_end_freq>("BEyFiEF", 0.0, 1.0e6),
    fieldRow<&SpectralWorkerSettings::extreme_quality>("BEXXQ", 0.0, 16.0),
    fieldRow<&SpectralWorkerSettings::voice_effect>("BEVoic", 0, 1).heldIn(-16.0, 16.0),
    fieldRow<&SpectralWorkerSettings::harmonic_volume, 0>("BEyXV2", 0, 1).heldIn(-16.0, 16.0),
    fieldRow<&SpectralWorkerSettings::harmonic_volume, 1>("BEyXV3", 0, 1).heldIn(-16.0, 16.0),
};
template <>
inline constexpr std::span<const FieldRow<SpectralWorkerSettings>> kFieldRows<SpectralWorkerSettings> =
    kSpectralWorkerFields;

namespace spectral_worker_rows {

// A field only this feature has: the worker's row as it is.
template <auto... Path>
consteval FieldRow<SpectralWorkerSettings> ownRow()
{
    return fieldRowOf<Path...>();
}

}  // namespace spectral_worker_rows

// The hole filler's controls of its block (the "Delossifier" page): a row
// per field its page shows.
inline constexpr FieldRow<SpectralWorkerSettings> kHoleFillerWorkerRows[] = {
    featureControl<&SpectralWorkerSettings::on>("DLPrHole"),
    featureControl<&SpectralWorkerSettings::volume>("DLPrHoVo", 1, 2),
    featureControl<&SpectralWorkerSettings::start_at_freq_2>("DLHF", 200, 2000),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::spectralhole_threshold>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::detect_mp3>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::maximum_gap_size>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::background_noise>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::reconstruct_top_type>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::slow_up>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::slow_up_flutter>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::slow_up_flutter_stronger>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::show_histograms>(),
};

// The bass exciter's controls of its block (the "Bass Exciter" page).
inline constexpr FieldRow<SpectralWorkerSettings> kBassExciterWorkerRows[] = {
    featureControl<&SpectralWorkerSettings::on>("BEOn"),
    featureControl<&SpectralWorkerSettings::diff>("BEDiff"),
    featureControl<&SpectralWorkerSettings::volume>("BEVol", 0, 1),
    featureControl<&SpectralWorkerSettings::start_at_freq_2>("BEEF", 0, 1000),
    featureControl<&SpectralWorkerSettings::start_at_freq_1>("BESF", 0, 1000),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::swap_channels>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::extreme_quality>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::voice_effect>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::harmonic_volume, 0>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::harmonic_volume, 1>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_start_freq, 0>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_start_freq, 1>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mul_start, 0>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mul_start, 1>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mid1_freq, 0>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mid1_freq, 1>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mul_mid1, 0>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mul_mid1, 1>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mid2_freq, 0>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mid2_freq, 1>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mul_mid2, 0>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_mul_mid2, 1>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_end_freq, 0>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::original_end_freq, 1>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::phase_shift, 0>(),
    spectral_worker_rows::ownRow<&SpectralWorkerSettings::phase_shift, 1>(),
};

}  // namespace velorin
