#pragma once

#include "chain/ProcessorSettings.h"

void storeWetRow(ProcessorSettings* settings, float wet);
void pushWetRow(ProcessorSettings* settings, float wet);
