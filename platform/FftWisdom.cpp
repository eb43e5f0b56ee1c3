// The planner state of the FFT kit and its wisdom: the planner lock, the
// rigour of new plans, the count of measured plans, and the export and
// import of FFTW's wisdom of both precisions.
#include <fftw3.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/FftPlanner.h"
#include "platform/FftWisdom.h"

namespace velorin {

namespace {

// The double-precision wisdom of an import, held back (under the planner
// lock) until a double-precision spec is made or the wisdom is exported:
// taking it sets up FFTW's double-precision planner, which costs
// milliseconds, and the program makes no double-precision specs.
std::string heldDoubleWisdom;
bool doubleWisdomHeld = false;

// The form FFTW writes double-precision wisdom in: "(fftw-<version>
// fftw_wisdom #x.. #x.. #x.. #x.." on the first line, entries, ")".
bool looksLikeDoubleWisdom(const std::string& text)
{
    const size_t lineEnd = text.find('\n');
    const std::string head = text.substr(0, lineEnd);
    const size_t last = text.find_last_not_of(" \t\r\n");
    return head.rfind("(fftw-", 0) == 0 && head.find(" fftw_wisdom #x") != std::string::npos &&
           last != std::string::npos && last > 0 && text[last] == ')';
}

}  // namespace

namespace fftkit {

// FFTW's planner is not thread-safe: every plan creation and destruction goes
// through this lock. Executing existing plans needs no lock.
std::mutex& plannerLock()
{
    static std::mutex m;
    return m;
}

std::atomic<unsigned> planRigor{FFTW_ESTIMATE};
std::atomic<int> plansMeasured{0};

namespace {
enum class FixedPlans { notGiven, taken, refused };
FixedPlans fixedPlans = FixedPlans::notGiven;  // under the planner lock
}  // namespace

bool takeFixedPlans()
{
    if (fixedPlans == FixedPlans::notGiven)
        fixedPlans = fftwf_import_wisdom_from_string(fixedPlansText()) ? FixedPlans::taken
                                                                       : FixedPlans::refused;
    return fixedPlans == FixedPlans::taken;
}

void forgetFixedPlans()
{
    fixedPlans = FixedPlans::notGiven;
}

// Gives FFTW the held double-precision wisdom; the planner lock is held. A
// text FFTW refuses leaves no double-precision wisdom, as a refused import
// does.
void takeHeldDoubleWisdom()
{
    if (!doubleWisdomHeld) return;
    doubleWisdomHeld = false;
    if (!fftw_import_wisdom_from_string(heldDoubleWisdom.c_str())) fftw_forget_wisdom();
    heldDoubleWisdom.clear();
}

}  // namespace fftkit

using fftkit::plannerLock;
using fftkit::planRigor;
using fftkit::plansMeasured;
using fftkit::takeHeldDoubleWisdom;

void fkUseMeasuredPlans(bool measured, bool thorough)
{
    planRigor.store(!measured ? FFTW_ESTIMATE : thorough ? fftkit::kFixedPlanRigor : fftkit::kMeasuredRigor);
}

bool fkFixedPlansTaken()
{
    std::lock_guard<std::mutex> lock(plannerLock());
    return fftkit::takeFixedPlans();
}

int fkPlansMeasured()
{
    return plansMeasured.load();
}

std::string fkPlannerVersion()
{
    return fftwf_version;
}

std::string fkExportWisdom()
{
    std::lock_guard<std::mutex> lock(plannerLock());
    takeHeldDoubleWisdom();
    std::string text;
    for (char* part : {fftwf_export_wisdom_to_string(), fftw_export_wisdom_to_string()}) {
        if (!part) return std::string();
        text += part;
        text += kWisdomSeparator;
        free(part);
    }
    return text;
}

bool fkImportWisdom(const std::string& text)
{
    const size_t split = text.find(kWisdomSeparator);
    if (split == std::string::npos) return false;
    const size_t end = text.find(kWisdomSeparator, split + 1);
    if (end == std::string::npos) return false;
    const std::string single = text.substr(0, split);
    const std::string dbl = text.substr(split + 1, end - split - 1);
    std::lock_guard<std::mutex> lock(plannerLock());
    // Wisdom held from an earlier import goes in first, as it would have.
    takeHeldDoubleWisdom();
    if (!looksLikeDoubleWisdom(dbl) || !fftwf_import_wisdom_from_string(single.c_str())) {
        fftwf_forget_wisdom();
        fftw_forget_wisdom();
        fftkit::forgetFixedPlans();
        return false;
    }
    heldDoubleWisdom = dbl;
    doubleWisdomHeld = true;
    plansMeasured.store(0);
    return true;
}

}  // namespace velorin
