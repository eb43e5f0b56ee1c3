// Building and taking apart the processing chain's modules. One table of
// rows, in construction order, names for every module, shared record and
// ring of the chain its slot, its class, its settings block, its further
// arguments, whether a low-latency chain builds it and its place in the
// teardown. Rows of classes that are not part of the program yet have no
// factory: their slots stay null and the stages pass audio through.
#pragma once

#include <cstdint>

#include "chain/SettingsBlocks.h"
#include "framework/base/AffinitySetting.h"

namespace velorin {

class ProcessingChain;
class DisplayHistory;
struct ProcessorSettings;

// Reads and writes one slot of the chain (index into an array slot).
struct ChainSlotRef {
    void* (*get)(ProcessingChain& chain, int32_t index);
    void (*set)(ProcessingChain& chain, int32_t index, void* object);
};

enum class ChainRowKind : uint8_t {
    Module,  // an object the chain owns: built by the factory, destroyed at teardown
    Lane0,   // lane 0's record; the lanes are stopped and destroyed before the table's teardown
    Link,    // a pointer into the settings or to another slot: set, and cleared at teardown
};

struct ChainConstructionRow;
// Builds one object of a row (index within the row's slot); null when the
// storage can't be had.
using ChainFactory = void* (*)(ProcessingChain& chain, const ChainConstructionRow& row, int32_t index);
using ChainDestroyer = void (*)(void* object);

struct ChainConstructionRow {
    const char* className;
    ChainRowKind kind;
    const ChainSlotRef* slot;
    int32_t firstIndex;             // first element of an array slot
    int32_t count;                  // objects of the row
    SettingsBlock block;            // settings block the objects are bound to
    const ChainSlotRef* source;     // a chain record used instead of a block, or a link's source
    bool builtWithLowLatency;
    int32_t teardownRank;           // the teardown runs the rows by increasing rank
    ChainFactory factory;           // null: the class is not part of the program yet
    ChainDestroyer destroy;         // null: the slot is only cleared
    int32_t args[4];                // further arguments, per factory
    int32_t perIndex[6];            // per-object argument (direction, kind, id)
};

extern const ChainConstructionRow kChainConstructionRows[];
extern const int32_t kChainConstructionRowCount;

// Allocates the chain 64-byte aligned and builds it: the object, then every
// row in order (lane 0 among them), then the display links. Rows that a
// low-latency chain leaves out are skipped when lowLatency is set. Null when
// the chain object itself can't be allocated. When a module constructor
// throws, what was built is taken apart and the exception goes on.
ProcessingChain* createProcessingChain(const AffinitySetting* affinityTable, bool lowLatency,
                                       ProcessorSettings* settings, DisplayHistory* displayHistory);

// Stops the lanes and their workers, destroys the modules by the table's
// teardown order, then the chain object, and frees it. Null is ignored.
void destroyProcessingChain(ProcessingChain* chain);

// The table's teardown of the modules alone (the lanes must be stopped).
void destroyChainModules(ProcessingChain* chain);

}  // namespace velorin
