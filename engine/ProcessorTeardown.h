// The frame path's share of the processor's teardown, in the order the
// processor runs it: the framework's threads stop first, the display
// history goes, then the chain while the framework still exists (their
// framework pointers cleared first), and the framework with its lanes and
// their memory goes last.
#pragma once

namespace velorin {

class DisplayHistory;
class FrameWork;
class ProcessingChain;

// Stops the framework's lanes and collect thread (nothing for null).
void stopFramePath(FrameWork* framework);
// Clears the framework's display-history pointer, then destroys the history;
// the slot is cleared. The framework must have been stopped.
void releaseDisplayHistory(FrameWork* framework, DisplayHistory*& history);
// Clears the framework's chain pointer, then tears the chain down and frees
// it; the slot is cleared. The framework must have been stopped.
void releaseChain(FrameWork* framework, ProcessingChain*& chain);
// Stops the framework unless it was stopped, destroys its lanes, semaphores,
// attached objects, collect mutex and collect thread object and frees it;
// the slot is cleared.
void releaseFrameWork(FrameWork*& framework);
// The three steps in order. Null members are skipped.
void tearDownFramePath(FrameWork*& framework, ProcessingChain*& chain);

}  // namespace velorin
