// Stream protection: with the switch on, every packet gets a check value
// (CRC-8, polynomial 0x07, initial value 0, no reflection, no final XOR:
// 0xF4 for "123456789") of its bytes 1 to n - 1 inserted behind its first
// byte, and is then encrypted in place with AES-128 in ECB mode under the
// 16-byte stream key, from the check value on, over the largest multiple of
// 16 bytes that fits in n; the last n mod 16 bytes stay in the clear. A
// protected packet is one byte longer than its source.
//
// The key is 32 hexadecimal digits. The settings side checks a new text
// with decodeKey and hands it over as pending (setPendingKey, any thread);
// the sending thread adopts it at its next packet. With the switch on and no
// usable key a packet is never sent in the clear: protectPacket returns 0
// (drop it) and the key text is reported once.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace velorin {

class CodecReports;

// The context's part of stream protection: the switch, the active key text
// (the sending thread's) and the pending text with its lock.
struct StreamKeyState {
    std::atomic<uint8_t> protect{0};
    std::string activeKey;
    std::mutex pendingLock;
    std::string pendingKey;
    std::atomic<bool> pendingSet{false};

    // Settings side: a new key text for the next packet.
    void setPendingKey(const std::string& text);
};

// The check value of a byte run.
uint8_t streamCheckValue(const uint8_t* bytes, size_t count);

class StreamProtector {
public:
    // Initialises libsodium (a process that cannot do so logs
    // "Failed to initialize sodium - cannot proceed!" and ends with status 1),
    // fills the key slot with random bytes and loads the active key text.
    StreamProtector(StreamKeyState& state, CodecReports* reports);
    virtual ~StreamProtector() = default;

    // True when text is exactly 32 hexadecimal digits (either case); out
    // gets the 16 bytes. Otherwise reports "Failed to decode stream
    // protection key, incorrect length" and leaves out as it was.
    bool decodeKey(uint8_t* out, const char* text, size_t length);
    // Loads the active key text into the key slot; the key-loaded flag.
    bool loadKey();
    // Protects the packet in place (the buffer holds at least n + 1 bytes):
    // the length to send, n unchanged with the switch off, 0 when the
    // switch is on and no key can be loaded (the packet must not be sent).
    size_t protectPacket(uint8_t* packet, size_t length);

    bool keyLoaded() const { return keyLoaded_; }

protected:
    virtual void applyKey() {}
    // Encrypts count bytes in place (a multiple of 16); false where this
    // object cannot encrypt (a plain protector only checks key texts), so
    // that nothing goes out in the clear.
    virtual bool encryptInPlace(uint8_t* bytes, size_t count)
    {
        (void)bytes;
        (void)count;
        return false;
    }
    const uint8_t* keySlot() const { return keySlot_.data(); }

private:
    bool decodeActiveKey(bool report);

    StreamKeyState& state_;
    CodecReports* reports_;
    bool keyLoaded_ = false;
    std::array<uint8_t, 16> keySlot_{};
    // The last key text that failed, reported once.
    std::string reportedKey_;
};

class StreamEncryptor : public StreamProtector {
public:
    StreamEncryptor(StreamKeyState& state, CodecReports* reports);
    ~StreamEncryptor() override;

protected:
    void applyKey() override;
    bool encryptInPlace(uint8_t* bytes, size_t count) override;

private:
    struct Cipher;
    std::unique_ptr<Cipher> cipher_;
};

}  // namespace velorin
