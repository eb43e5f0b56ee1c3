// The spectral workers' published calibrations (SpectralWorkerCalibration.cpp):
// a worker that starts a calibration in one go with the inputs of one that a
// worker of the process is running or has finished takes its result instead
// of running the steps again.
#pragma once

#include <cstdint>

namespace velorin {

// Calibrations taken from another worker since the process started.
int64_t sharedCalibrationsTaken();

// Calibrations a worker claimed in the table and ran since the process
// started (one for each set of inputs, whatever the workers' timing).
int64_t sharedCalibrationsRun();

// Steps of another worker's calibration that a waiting worker ran.
int64_t sharedCalibrationStepsHelped();

}  // namespace velorin
