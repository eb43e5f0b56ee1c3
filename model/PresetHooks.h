// Connects the model to its preset library and sublevel tree: fills the
// preset and sublevel entries of modelHooks (selection tests, clearing an
// active preset, rescanning, freeing).
#pragma once

namespace velorin {

void installPresetHooks();

}  // namespace velorin
