#include "codec/StreamProtection.h"

#include <sodium.h>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/CodecReports.h"

namespace velorin {

namespace {

struct CheckValueParameters {
    uint8_t polynomial;
    uint8_t initial;
    uint8_t finalXor;
    uint8_t reflectIn;
    uint8_t reflectOut;
};

constexpr CheckValueParameters kCheckValue{0x07, 0x00, 0x00, 0, 0};

constexpr std::array<uint8_t, 256> makeCheckTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        unsigned value = static_cast<unsigned>(i);
        for (int step = 0; step < 8; ++step)
            value = (value & 0x80) ? ((value << 1) ^ kCheckValue.polynomial) : (value << 1);
        table[i] = static_cast<uint8_t>(value);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kCheckTable = makeCheckTable();

uint8_t reverseBits(uint8_t value)
{
    uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1u << bit)) out = static_cast<uint8_t>(out | (0x80u >> bit));
    return out;
}

constexpr const char* kBadKeyText = "Failed to decode stream protection key, incorrect length";

}  // namespace

void StreamKeyState::setPendingKey(const std::string& text)
{
    std::lock_guard<std::mutex> hold(pendingLock);
    pendingKey = text;
    pendingSet.store(true, std::memory_order_release);
}

uint8_t streamCheckValue(const uint8_t* bytes, size_t count)
{
    uint8_t value = kCheckValue.initial;
    for (size_t i = 0; i < count; ++i) value = kCheckTable[value ^ bytes[i]];
    if (kCheckValue.reflectIn == kCheckValue.reflectOut)
        return static_cast<uint8_t>(value ^ kCheckValue.finalXor);
    return reverseBits(value);
}

StreamProtector::StreamProtector(StreamKeyState& state, CodecReports* reports)
    : state_(state)
    , reports_(reports)
{
    if (sodium_init() < 0) {
        if (reports_ != nullptr)
            reports_->log(CodecLogLevel::Critical, "Failed to initialize sodium - cannot proceed!");
        std::exit(1);
    }
    randombytes_buf(keySlot_.data(), keySlot_.size());
    keyLoaded_ = decodeActiveKey(true);
}

bool StreamProtector::decodeKey(uint8_t* out, const char* text, size_t length)
{
    uint8_t bytes[16];
    size_t decoded = 0;
    const char* end = nullptr;
    const bool ok = length == 32 &&
                    sodium_hex2bin(bytes, sizeof bytes, text, length, nullptr, &decoded, &end) == 0 &&
                    decoded == 16 && end == text + length;
    if (!ok) {
        if (reports_ != nullptr) reports_->reportMessage(CodecLogLevel::Critical, kBadKeyText);
        return false;
    }
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}

// Decodes the active text into the key slot; a text that failed is
// reported once, however often it is retried.
bool StreamProtector::decodeActiveKey(bool report)
{
    const std::string& text = state_.activeKey;
    if (text.empty()) return false;
    CodecReports* reports = reports_;
    if (!report || text == reportedKey_) reports_ = nullptr;
    const bool ok = decodeKey(keySlot_.data(), text.data(), text.size());
    reports_ = reports;
    if (!ok) reportedKey_ = text;
    return ok;
}

bool StreamProtector::loadKey()
{
    keyLoaded_ = false;
    keyLoaded_ = decodeActiveKey(true);
    applyKey();
    return keyLoaded_;
}

size_t StreamProtector::protectPacket(uint8_t* packet, size_t length)
{
    if (state_.protect.load(std::memory_order_acquire) == 0) return length;
    if (state_.pendingSet.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(state_.pendingLock);
        if (!state_.pendingKey.empty()) {
            state_.activeKey = state_.pendingKey;
            state_.pendingKey.clear();
            state_.pendingSet.store(false, std::memory_order_release);
            loadKey();
        } else {
            state_.pendingSet.store(false, std::memory_order_release);
        }
    }
    if (!keyLoaded_ && !loadKey()) return 0;
    if (length == 0) return 0;
    const uint8_t check = streamCheckValue(packet + 1, length - 1);
    std::memmove(packet + 2, packet + 1, length - 1);
    packet[1] = check;
    const size_t blocks = length / 16 * 16;
    if (!encryptInPlace(packet + 1, blocks)) return 0;
    return length + 1;
}

struct StreamEncryptor::Cipher {
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption ecb;
};

StreamEncryptor::StreamEncryptor(StreamKeyState& state, CodecReports* reports)
    : StreamProtector(state, reports)
    , cipher_(std::make_unique<Cipher>())
{
    cipher_->ecb.SetKey(keySlot(), 16);
}

StreamEncryptor::~StreamEncryptor() = default;

void StreamEncryptor::applyKey()
{
    cipher_->ecb.SetKey(keySlot(), 16);
}

bool StreamEncryptor::encryptInPlace(uint8_t* bytes, size_t count)
{
    if (count > 0) cipher_->ecb.ProcessData(bytes, bytes, count);
    return true;
}

}  // namespace velorin
