#include "core/AssertLog.h"

#include <cstdio>
#include <cstring>

namespace velorin {

char lastMessage[kLastMessageSize];
std::atomic<int32_t> lastMessageCount{0};
const char* const kExceptionsLogName = "Velorin_Exceptions_Log.txt";

void setLastMessage(const char* text, bool announce)
{
    // Bounded copy that pads with zeros; the last byte always stays 0.
    strncpy(lastMessage, text ? text : "", kLastMessageSize - 1);
    lastMessage[kLastMessageSize - 1] = 0;
    if (announce) ++lastMessageCount;
}

void clearActivityText()
{
    memset(lastMessage, 0, sizeof lastMessage);
}

void AssertLog(bool condition, const char* message)
{
    if (condition) return;
    try {
        FILE* f = fopen(kExceptionsLogName, "a");
        if (!f) return;
        fprintf(f, "Quandor Velorin: ASSERT failed: %s\n", message ? message : "");
        setLastMessage(message, true);
        fclose(f);
    } catch (...) {
        // Assertions never disturb the caller.
    }
}

}  // namespace velorin
