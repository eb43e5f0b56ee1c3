// FFT plans and their wisdom. By default a spec takes the kit's fixed plans
// (measured once for the program's transforms and built in, so every run on
// every machine that takes them computes the same bits) and, for transforms
// they do not cover or where FFTW refuses them (another FFTW version or
// another set of SIMD code), FFTW's estimating planner. After
// fkUseMeasuredPlans(true) new specs are measured on this machine (slower
// to create, chosen by timing), and the wisdom that FFTW gathered can be
// exported as text and imported in a later run, which then creates the same
// plans at once. No plan allocates on a call.
#pragma once

#include <string>

namespace velorin {

// Wisdom texts hold the single- and the double-precision wisdom, each
// followed by this character.
constexpr char kWisdomSeparator = '\x1e';

// Plans of specs created from now on: measured (true) or estimated;
// measured with the patient planner of the fixed plans (thorough, slower)
// where thorough is true.
void fkUseMeasuredPlans(bool measured, bool thorough = false);
// True when FFTW takes the fixed plans on this machine.
bool fkFixedPlansTaken();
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
