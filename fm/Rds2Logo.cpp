#include "fm/Rds2Logo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velorin {

namespace {

constexpr int32_t kSmallLogoLimit = 3000;
constexpr int32_t kLargeLogoLimit = 163840;  // 32,768 segments of 5 bytes
constexpr int32_t kSegmentBytes = 5;
constexpr int32_t kAnnouncementEvery = 8;
constexpr int32_t kPipe = 0;
constexpr size_t kMaxNameLength = 255;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kJpegSignature[3] = {0xFF, 0xD8, 0xFF};

bool startsWith(const std::vector<uint8_t>& bytes, const uint8_t* signature, size_t length)
{
    return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

std::unique_ptr<Rds2LogoFile> withStatus(int32_t type, int32_t status)
{
    auto file = std::make_unique<Rds2LogoFile>();
    file->type = type;
    file->status = status;
    return file;
}

}  // namespace

int32_t rds2LogoLimit(int32_t type)
{
    if (type == 0 || type == 1) return kSmallLogoLimit;
    if (type == 2 || type == 3) return kLargeLogoLimit;
    return 0;
}

uint16_t rds2Crc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

std::unique_ptr<Rds2LogoFile> loadRds2Logo(int32_t type, const char* fileName)
{
    if (type == kRds2NoLogo) return withStatus(type, kRds2RandomBits);
    if (fileName == nullptr || fileName[0] == 0) return withStatus(type, kRds2Zeros);
    const int32_t limit = rds2LogoLimit(type);
    // A name that does not fit is never cut short: it would name another file.
    if (limit == 0 || strnlen(fileName, kMaxNameLength + 1) > kMaxNameLength)
        return withStatus(type, kRds2CannotOpen);
    // No blocking on a FIFO or device: only a regular file is read.
    const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return withStatus(type, kRds2CannotOpen);
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return withStatus(type, kRds2CannotOpen);
    }
    if (info.st_size > limit) {
        close(fd);
        return withStatus(type, kRds2TooBig);
    }
    auto file = withStatus(type, kRds2Sending);
    file->bytes.resize(static_cast<size_t>(limit) + 1);
    size_t got = 0;
    while (got < file->bytes.size()) {
        const ssize_t n = read(fd, file->bytes.data() + got, file->bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got > static_cast<size_t>(limit)) return withStatus(type, kRds2TooBig);
    file->bytes.resize(got);
    if (!startsWith(file->bytes, kPngSignature, sizeof kPngSignature) &&
        !startsWith(file->bytes, kJpegSignature, sizeof kJpegSignature))
        return withStatus(type, kRds2CannotOpen);
    file->crc = rds2Crc16(file->bytes.data(), file->bytes.size());
    return file;
}

Rds2LogoGenerator::Rds2LogoGenerator(RdsBuilderState& state, RdsHandOver<Rds2LogoFile>& source)
    : RdsGroupGenerator(kRdsRds2Logo, state)
    , source(source)
{}

Rds2LogoGenerator::~Rds2LogoGenerator()
{
    delete file;
}

bool Rds2LogoGenerator::hasGroup(int32_t) const
{
    return file != nullptr && file->status == kRds2Sending && !file->bytes.empty();
}

void Rds2LogoGenerator::build(int32_t, RdsGroup& group)
{
    group.kind = RdsGroup::Kind::C;
    const int32_t size = static_cast<int32_t>(file->bytes.size());
    const int32_t segments = (size + kSegmentBytes - 1) / kSegmentBytes;
    const int64_t slot = turn++;
    if (slot % kAnnouncementEvery == 0) {
        // Announcement: the file transfer on pipe 0 and the file's facts.
        const int32_t variant = static_cast<int32_t>((slot / kAnnouncementEvery) & 1);
        group.blocks[0] = static_cast<uint16_t>((kPipe << 4) | variant);
        group.blocks[1] = kRds2FileTransferAid;
        if (variant == 0) {
            group.blocks[2] = static_cast<uint16_t>((1u << 15) | ((file->version & 7) << 12) |
                                                    ((file->type & 63) << 6) | ((size >> 12) & 63));
            group.blocks[3] = static_cast<uint16_t>((size & 0xFFF) << 4);
        } else {
            group.blocks[2] = 0;
            group.blocks[3] = file->crc;
        }
        return;
    }
    const int32_t address = segment;
    segment = (segment + 1) % std::max(segments, 1);
    uint8_t b[kSegmentBytes] = {};
    for (int32_t k = 0; k < kSegmentBytes; ++k) {
        const int32_t i = address * kSegmentBytes + k;
        b[k] = i < size ? file->bytes[static_cast<size_t>(i)] : 0;
    }
    const uint32_t toggle = static_cast<uint32_t>(file->version & 1);
    group.blocks[0] = static_cast<uint16_t>(((0x40 | kPipe) << 8) | (toggle << 7) | ((address >> 8) & 0x7F));
    group.blocks[1] = static_cast<uint16_t>(((address & 0xFF) << 8) | b[0]);
    group.blocks[2] = static_cast<uint16_t>((b[1] << 8) | b[2]);
    group.blocks[3] = static_cast<uint16_t>((b[3] << 8) | b[4]);
}

void Rds2LogoGenerator::nextBits(int32_t stream, uint32_t coded[4])
{
    Rds2LogoFile* taken = source.take(file);
    if (taken != file) {
        file = taken;
        turn = 0;
        segment = 0;
    }
    if (hasGroup(0)) {
        RdsGroup group;
        build(stream, group);
        rdsCodeGroup(group, coded);
        return;
    }
    if (file != nullptr && file->status == kRds2RandomBits) {
        uint32_t& r = random[stream & 3];
        for (int32_t k = 0; k < 4; ++k) {
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
            coded[k] = r & ((1u << kRdsBlockBits) - 1);
        }
        return;
    }
    for (int32_t k = 0; k < 4; ++k) coded[k] = 0;
}

}  // namespace velorin
