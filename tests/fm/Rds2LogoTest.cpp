// The RDS2 logo: which files are sent (a regular file with a PNG or JPEG
// signature within its type's size), the statuses otherwise, and the file
// transfer over RDS2 streams 1 to 3 reassembled by the tests' receiver.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RdsEncoderRig.h"
#include "fm/Rds2Logo.h"
#include "support/TestSupport.h"

namespace velorin {

using namespace rdstest;

namespace {

// The file transfer of streams 1 to 3 after `groups` groups per stream.
FileTransferReceiver receiveStreams(EncoderRig& rig, int groups, int64_t* blockErrors = nullptr)
{
    FileTransferReceiver file;
    int64_t errors = 0;
    for (int32_t stream = 1; stream < kRdsStreams; ++stream) {
        const Decoded d = decodeGroups(rig.pull(104 * groups, stream));
        EXPECT_EQ(d.syncBit, 0);
        errors += d.blockErrors;
        for (const Group& g : d.groups) file.feed(g);
    }
    if (blockErrors) *blockErrors = errors;
    return file;
}

}  // namespace

TEST(Rds2Logo, OnlyARegularImageFileWithinItsSizeIsSent)
{
    const std::string dir = homeFolder();
    mkfifo((dir + "/fifo.png").c_str(), 0600);
    writeFile(dir + "/text.png", "just some text, no image");
    struct Case {
        int32_t type;
        std::string name;
        int32_t status;
    };
    const Case cases[] = {
        {255, "", kRds2RandomBits},
        {0, "", kRds2Zeros},
        {0, dir + "/missing.png", kRds2CannotOpen},
        {0, dir, kRds2CannotOpen},                // a folder
        {0, "/dev/zero", kRds2CannotOpen},        // a device
        {0, dir + "/fifo.png", kRds2CannotOpen},  // never waits for a writer
        {0, dir + "/text.png", kRds2CannotOpen},  // no image signature
        {0, imageFile(dir + "/3000.png", 3000), kRds2Sending},
        {1, imageFile(dir + "/3001.png", 3001), kRds2TooBig},
        {2, dir + "/3001.png", kRds2Sending},
        {3, imageFile(dir + "/big.jpg", 163841, false), kRds2TooBig},
        {3, imageFile(dir + "/max.jpg", 163840, false), kRds2Sending},
        {0, std::string(300, 'a'), kRds2CannotOpen},  // a name beyond 255 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 60));
        const auto file = loadRds2Logo(c.type, c.name.c_str());
        EXPECT_EQ(file->status, c.status);
        if (c.status == kRds2Sending) {
            const std::string bytes = readFile(c.name);
            ASSERT_EQ(file->bytes.size(), bytes.size());
            EXPECT_EQ(std::memcmp(file->bytes.data(), bytes.data(), bytes.size()), 0);
            EXPECT_EQ(file->crc, FileTransferReceiver::crc16(file->bytes));
        } else {
            EXPECT_TRUE(file->bytes.empty());
        }
    }
}

TEST(Rds2Logo, StreamsOneToThreeCarryTheFileUntilItIsReassembledWithItsCrc)
{
    const std::string name = imageFile(homeFolder() + "/logo.png", 2048);
    EncoderRig rig;
    RdsEncoder& e = *rig.encoder;
    // The name is copied: the caller's buffer may change at once.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    e.setRds2Logo(0, buffer);
    std::memset(buffer, 'x', sizeof buffer - 1);
    rig.settle();
    int32_t logo = -1, version = -1, size = -1;
    EXPECT_EQ(e.rds2Status(&logo, &version, &size), kRds2Sending);
    EXPECT_EQ(logo, 0);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(size, 2048);

    int64_t errors = -1;
    // 410 segments and an announcement in every 8 groups, over three streams.
    FileTransferReceiver file = receiveStreams(rig, 170, &errors);
    EXPECT_EQ(errors, 0);
    ASSERT_TRUE(file.complete());
    EXPECT_EQ(file.size, 2048);
    EXPECT_EQ(file.fileId, 0);
    EXPECT_EQ(file.version, 0);
    EXPECT_EQ(file.crcFlag, 1);
    EXPECT_EQ(file.toggle, 0);
    ASSERT_TRUE(file.haveCrc);
    const std::vector<uint8_t> bytes = file.file();
    EXPECT_EQ(FileTransferReceiver::crc16(bytes), file.crc);
    const std::string original = readFile(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), original);

    // Another image is the next version, with the toggle bit flipped; the
    // same one again changes nothing.
    imageFile(homeFolder() + "/logo2.png", 1500, true, 7);
    e.setRds2Logo(1, (homeFolder() + "/logo2.png").c_str());
    rig.settle();
    EXPECT_EQ(e.rds2Status(&logo, &version, &size), kRds2Sending);
    EXPECT_EQ(logo, 1);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(size, 1500);
    FileTransferReceiver second = receiveStreams(rig, 130);
    ASSERT_TRUE(second.complete());
    EXPECT_EQ(second.version, 1);
    EXPECT_EQ(second.toggle, 1);
    EXPECT_EQ(second.fileId, 1);
    EXPECT_EQ(FileTransferReceiver::crc16(second.file()), second.crc);

    // No file name: zeros; type 255: random bits, no groups.
    e.setRds2Logo(0, "");
    rig.settle();
    EXPECT_EQ(e.rds2Status(nullptr, nullptr, nullptr), kRds2Zeros);
    rig.pull(104, 1);
    const std::vector<uint8_t> zeros = rig.pull(1040, 1);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 1), 0);
    e.setRds2Logo(kRds2NoLogo, nullptr);
    rig.settle();
    EXPECT_EQ(e.rds2Status(nullptr, nullptr, nullptr), kRds2RandomBits);
    rig.pull(104, 2);
    const std::vector<uint8_t> noise = rig.pull(10400, 2);
    const double ones = static_cast<double>(std::count(noise.begin(), noise.end(), 1)) / noise.size();
    EXPECT_NEAR(ones, 0.5, 0.03);
    EXPECT_EQ(decodeGroups(noise).syncBit, -1);
}

TEST(RdsEncoder, FourRdsDecoderThreadsLiveAsLongAsTheEncoder)
{
    const int before = threadsNamed("RDS Decoder");
    {
        RdsEncoder encoder;
        EXPECT_TRUE(threadsNamedSettleAt("RDS Decoder", before + RdsEncoder::kRunningWorkers));
    }
    EXPECT_TRUE(threadsNamedSettleAt("RDS Decoder", before));
}

}  // namespace velorin
