// Stream protection: the check value, the protected layout at the lengths
// where the encrypted part changes, each packet decrypted with the block
// cipher of the tests' own, key texts, key changes between packets, and a
// switched-on protection without a usable key, which never sends in clear.
#include <gtest/gtest.h>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/CodecReports.h"
#include "codec/StreamProtection.h"

namespace velorin {

namespace {

using Bytes = std::vector<uint8_t>;

struct RecordedReports : CodecReports {
    std::vector<std::string> messages, logs;
    void log(CodecLogLevel, const char* text) override { logs.push_back(text); }
    void statusEvent(int, const char*) override {}
    void reportMessage(CodecLogLevel, const char* text) override { messages.push_back(text); }
};

const char* kKey = "000102030405060708090a0b0c0d0e0f";

Bytes packetOf(size_t n)
{
    Bytes p(n + 1, 0xCC);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
    return p;
}

// Decrypts a protected packet with the key 00 01 .. 0f and returns it
// without its check byte, or an empty vector when the check fails.
Bytes unprotect(const Bytes& sent)
{
    Bytes clear(sent);
    const size_t source = sent.size() - 1;
    const size_t blocks = source / 16 * 16;
    uint8_t key[16];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(i);
    CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption aes(key, 16);
    if (blocks > 0) aes.ProcessData(clear.data() + 1, clear.data() + 1, blocks);
    // The check value of the bytes behind it, bit by bit.
    uint8_t crc = 0;
    for (size_t i = 2; i < clear.size(); ++i) {
        crc ^= clear[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    if (crc != clear[1]) return {};
    Bytes out{clear[0]};
    out.insert(out.end(), clear.begin() + 2, clear.end());
    return out;
}

}  // namespace

TEST(StreamProtection, CheckValueIsTheCrc8OfTheCatalogue)
{
    const char* digits = "123456789";
    EXPECT_EQ(streamCheckValue(reinterpret_cast<const uint8_t*>(digits), 9), 0xF4);
    EXPECT_EQ(streamCheckValue(nullptr, 0), 0x00);
}

TEST(StreamProtection, ProtectedPacketsDecryptToTheirSourceAtEveryBoundary)
{
    StreamKeyState state;
    state.protect = 1;
    state.activeKey = kKey;
    RecordedReports reports;
    StreamEncryptor encryptor(state, &reports);
    ASSERT_TRUE(encryptor.keyLoaded());
    struct Case {
        size_t n;
        size_t clearTail;  // source bytes at the end left in the clear
    };
    for (const Case c :
         {Case{1, 0}, Case{2, 1}, Case{15, 14}, Case{16, 0}, Case{17, 1}, Case{100, 4}, Case{2048, 0}}) {
        const Bytes source = packetOf(c.n);
        Bytes buffer(source);
        const size_t sentLength = encryptor.protectPacket(buffer.data(), c.n);
        ASSERT_EQ(sentLength, c.n + 1) << c.n;
        const Bytes sent(buffer.begin(), buffer.begin() + sentLength);
        EXPECT_EQ(sent[0], source[0]) << c.n;
        // The tail past the last whole block is the source's, in the clear.
        for (size_t i = sentLength - c.clearTail; i < sentLength; ++i)
            EXPECT_EQ(sent[i], source[i - 1]) << c.n << " at " << i;
        if (c.n < 16) {
            EXPECT_EQ(sent[1], streamCheckValue(source.data() + 1, c.n - 1)) << c.n;
        }
        EXPECT_EQ(unprotect(sent), Bytes(source.begin(), source.begin() + c.n)) << c.n;
    }
    EXPECT_TRUE(reports.messages.empty());
}

TEST(StreamProtection, KeyTextsDecodeAsHexOfExactly32Digits)
{
    StreamKeyState state;
    RecordedReports reports;
    StreamProtector protector(state, &reports);
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", true},
        {"000102030405060708090A0B0C0D0E0F", true},
        {"000102030405060708090a0b0c0d0e0", false},
        {"000102030405060708090a0b0c0d0e0f0", false},
        {"000102030405060708090a0b 0c0d0e0", false},
        {"000102030405060708090a0b0c0d0e0g", false},
        {"", false},
    };
    for (const Case& c : cases) {
        reports.messages.clear();
        uint8_t out[16];
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(protector.decodeKey(out, c.text.data(), c.text.size()), c.ok) << c.text;
        if (c.ok) {
            for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i) << c.text;
            EXPECT_TRUE(reports.messages.empty());
        } else {
            EXPECT_EQ(out[0], 0xAA) << c.text;
            EXPECT_EQ(reports.messages,
                      std::vector<std::string>({"Failed to decode stream protection key, incorrect length"}))
                << c.text;
        }
    }
}

TEST(StreamProtection, SwitchOffPendingKeysAndNoClearPacketsWithoutAKey)
{
    StreamKeyState state;
    RecordedReports reports;
    StreamEncryptor encryptor(state, &reports);

    // Off: unchanged, whatever the key.
    Bytes buffer = packetOf(40);
    const Bytes source(buffer);
    EXPECT_EQ(encryptor.protectPacket(buffer.data(), 40), 40u);
    EXPECT_EQ(buffer, source);

    // On with no key at all, then with a key text that cannot be decoded:
    // nothing is sent, the bad text is reported once however many packets.
    state.protect = 1;
    EXPECT_EQ(encryptor.protectPacket(buffer.data(), 40), 0u);
    EXPECT_TRUE(reports.messages.empty());
    state.setPendingKey("not a key");
    for (int i = 0; i < 5; ++i) {
        buffer = source;
        EXPECT_EQ(encryptor.protectPacket(buffer.data(), 40), 0u);
    }
    EXPECT_EQ(reports.messages.size(), 1u);

    // A valid pending key is used from the next packet on, and the pending
    // text is empty afterwards.
    state.setPendingKey(kKey);
    buffer = source;
    ASSERT_EQ(encryptor.protectPacket(buffer.data(), 40), 41u);
    EXPECT_EQ(unprotect(Bytes(buffer.begin(), buffer.begin() + 41)),
              Bytes(source.begin(), source.begin() + 40));
    EXPECT_TRUE(state.pendingKey.empty());
    EXPECT_EQ(state.activeKey, kKey);

    // A plain protector (it only checks key texts) never sends in clear.
    StreamProtector checker(state, nullptr);
    buffer = source;
    EXPECT_EQ(checker.protectPacket(buffer.data(), 40), 0u);
}

}  // namespace velorin
