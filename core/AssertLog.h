// Assertion log and the process-wide last-message buffer.
#pragma once

#include <atomic>
#include <cstdint>

namespace velorin {

constexpr int kLastMessageSize = 1024;

// The latest failure or activity text (always terminated) and its counter.
extern char lastMessage[kLastMessageSize];
extern std::atomic<int32_t> lastMessageCount;

// Name of the assertion log, opened for appending in the working directory.
extern const char* const kExceptionsLogName;  // "Velorin_Exceptions_Log.txt"

// Appends "Quandor Velorin: ASSERT failed: <message>" to the log and records
// the message when the condition is false. Never throws, never stops.
void AssertLog(bool condition, const char* message);

// Copies at most 1,023 characters of text into lastMessage; with announce set
// the counter is increased afterwards.
void setLastMessage(const char* text, bool announce);

// Clears all 1,024 bytes of lastMessage; the counter is left alone.
void clearActivityText();

}  // namespace velorin
