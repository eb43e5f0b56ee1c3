// The FFT plans of this machine, kept between runs: the first run measures
// its plans (and says so), later runs take them from the wisdom file in the
// user's cache folder, $XDG_CACHE_HOME/velorin (else ~/.cache/velorin),
// created with mode 0700 (without either variable plans stay estimated).
// Where that folder cannot be written, a private folder $TMPDIR/velorin-UID
// (else /tmp) keeps them; where neither can be written, nothing is measured.
// A file that is not such wisdom, or wisdom of another machine or FFT
// library, is ignored and written anew.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace velorin {

class FftPlanStore {
public:
    // The wisdom file; empty when neither XDG_CACHE_HOME nor HOME is set.
    static std::string wisdomPath();
    // The wisdom file in the private temporary folder, used where the cache
    // folder cannot be written.
    static std::string fallbackWisdomPath();
    // The first line of a wisdom file: format, FFT library and processor.
    static std::string machineLine();

    // Before the FFT specs are made: imports the stored wisdom and turns
    // on measured plans; without usable wisdom prints that it measures.
    // Nothing is measured where no folder can keep the plans (plans stay
    // estimated, said once).
    void open(FILE* out = stderr);
    // The same with the wisdom kept in `path` (a tool's own file; no
    // fall-back folder).
    void openAt(const std::string& path, FILE* out = stderr);
    // After the specs are made: when plans had to be measured (or the
    // stored file was not usable), stores the wisdom and prints how long
    // measuring took. True when nothing had to
    // be stored or it was stored.
    bool close(FILE* out = stderr);

    bool imported() const { return imported_; }

private:
    void openPath(FILE* out);
    std::string path_;
    bool active_ = false;
    bool imported_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace velorin
