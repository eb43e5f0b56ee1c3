// The spectral workers' published calibrations (SpectralWorkerCalibration.cpp):
// a worker that starts a calibration in one go with the inputs of one that a
// worker of the process is running or has finished takes its result instead
// of running the steps again.
#pragma once

#include <cstdint>

namespace velorin {

// Calibrations taken from another worker since the process started.
int64_t sharedCalibrationsTaken();

}  // namespace velorin
