#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/AssertLog.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

std::string readLog()
{
    return readFile(kExceptionsLogName);
}

}  // namespace

TEST(AssertLog, TrueConditionTouchesNothing)
{
    remove(kExceptionsLogName);
    setLastMessage("before", false);
    const int32_t count = lastMessageCount;
    AssertLog(true, "never");
    EXPECT_STREQ(lastMessage, "before");
    EXPECT_EQ(lastMessageCount, count);
    FILE* f = fopen(kExceptionsLogName, "r");
    EXPECT_EQ(f, nullptr);
    if (f) fclose(f);
}

TEST(AssertLog, FailuresAppendAndKeepLatest)
{
    remove(kExceptionsLogName);
    const int32_t count = lastMessageCount;
    AssertLog(false, "first: a == b");
    AssertLog(false, "second: c != d");
    EXPECT_EQ(readLog(), "Quandor Velorin: ASSERT failed: first: a == b\n"
                         "Quandor Velorin: ASSERT failed: second: c != d\n");
    EXPECT_STREQ(lastMessage, "second: c != d");
    EXPECT_EQ(lastMessageCount, count + 2);
    remove(kExceptionsLogName);
}

TEST(AssertLog, LongMessageIsCutInBufferButWholeInFile)
{
    remove(kExceptionsLogName);
    const std::string longText(2000, 'x');
    AssertLog(false, longText.c_str());
    EXPECT_EQ(readLog(), "Quandor Velorin: ASSERT failed: " + longText + "\n");
    EXPECT_EQ(std::string(lastMessage), longText.substr(0, 1023));
    EXPECT_EQ(lastMessage[1023], 0);
    remove(kExceptionsLogName);
}

TEST(AssertLog, ClearActivityTextKeepsCounter)
{
    setLastMessage("something", true);
    const int32_t count = lastMessageCount;
    clearActivityText();
    for (char c : lastMessage) ASSERT_EQ(c, 0);
    EXPECT_EQ(lastMessageCount, count);
}

}  // namespace velorin
