// Measured FFT plans and their wisdom: by default specs are planned with
// FFTW's estimating planner; after fkUseMeasuredPlans(true) new specs are
// measured (slower to create, faster to run), and the wisdom that FFTW
// gathered can be exported as text and imported in a later run, which then
// creates the same plans at once.
#pragma once

#include <string>

namespace velorin {

// Wisdom texts hold the single- and the double-precision wisdom, each
// followed by this character.
constexpr char kWisdomSeparator = '\x1e';

// Plans of specs created from now on: measured (true) or estimated.
void fkUseMeasuredPlans(bool measured);
// The FFT library's version text.
std::string fkPlannerVersion();
// Specs whose plans were measured because no imported wisdom covered them
// (since the last successful import).
int fkPlansMeasured();
// The wisdom of both precisions; empty when FFTW could not export it.
std::string fkExportWisdom();
// Takes wisdom exported by fkExportWisdom; false (nothing imported) for a
// text that is not such wisdom.
bool fkImportWisdom(const std::string& text);

}  // namespace velorin
