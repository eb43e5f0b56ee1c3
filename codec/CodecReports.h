// What the codec's parts report while they work: log lines at the codec's
// levels and status events for the host. The codec context implements it;
// tests record what was said. Reports never throw and never block.
#pragma once

namespace velorin {

enum class CodecLogLevel : int { Debug = 0, Trace = 1, Info = 2, Warning = 3, Error = 4, Critical = 5 };

class CodecReports {
public:
    virtual ~CodecReports() = default;
    virtual void log(CodecLogLevel level, const char* text) = 0;
    // A status event of the given kind (1: a failure of the stream).
    virtual void statusEvent(int kind, const char* text) = 0;
    // A failure that the codec's message slots record (and log).
    virtual void reportMessage(CodecLogLevel level, const char* text) = 0;
};

}  // namespace velorin
