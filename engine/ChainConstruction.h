// Building and taking apart the processing chain's modules. One table of
// rows, in construction order, names for every module, shared record and
// ring of the chain its slot, its class, whether a low-latency chain builds
// it and its place in the teardown. The row of a class in the program holds
// the typed factory that builds its objects on their settings block;
// rows of classes that are not part of the program yet have none: their
// slots stay null and the stages pass audio through.
#pragma once

#include <cstdint>

#include "core/AffinitySetting.h"

namespace velorin {

class ProcessingChain;
class DisplayHistory;
struct ProcessorSettings;

enum class ChainRowKind : uint8_t {
    Module,  // objects the chain owns: built by the row, destroyed at teardown
    Lane0,   // lane 0's record; the lanes are stopped and destroyed before the table's teardown
    Link,    // a pointer into the settings or to another slot: set, and cleared at teardown
};

struct ChainConstructionRow {
    const char* className;
    ChainRowKind kind;
    int32_t count;  // slot elements of the row
    bool builtWithLowLatency;
    int32_t teardownRank;  // the teardown runs the rows by increasing rank
    // Fills the row's slot elements; null while the class is not part of
    // the program.
    void (*build)(ProcessingChain& chain);
    // Empties the row's slot elements, each cleared before what it owned is
    // destroyed; null for lane 0's row (the lanes go first, with their
    // workers).
    void (*release)(ProcessingChain& chain);
    // Whether element `element` (0 to count - 1) of the row's slot is set.
    bool (*holds)(const ProcessingChain& chain, int32_t element);
    bool owning;  // the slot owns what it holds
};

extern const ChainConstructionRow kChainConstructionRows[];
extern const int32_t kChainConstructionRowCount;

// Allocates the chain 64-byte aligned and builds it: the object, then every
// row in order (lane 0 among them). Rows that a low-latency chain leaves out
// are skipped when lowLatency is set. Null when the chain object itself
// can't be allocated. When a module constructor throws, what was built is
// taken apart and the exception goes on. destroyProcessingChain releases
// the result. lateLaneModules: see ProcessingChain::lateLaneModules.
ProcessingChain* createProcessingChain(const AffinitySetting* affinityTable, bool lowLatency,
                                       ProcessorSettings* settings, DisplayHistory* displayHistory,
                                       bool lateLaneModules = false);

// Stops the lanes and their workers, destroys the modules by the table's
// teardown order, then the chain object, and frees it. Null is ignored.
void destroyProcessingChain(ProcessingChain* chain);

// The table's teardown of the modules alone (the lanes must be stopped).
void destroyChainModules(ProcessingChain* chain);

}  // namespace velorin
