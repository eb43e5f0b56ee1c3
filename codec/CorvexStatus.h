// The codec's status and event interface: a ring of the ten most recent
// position ranges with their hit counters, a table of the ten most recently
// seen peer addresses (a peer not seen for 5 s times out at the next note),
// and the published GPS status. The update operations change the tables
// and call notification operations, which do nothing here; a host derives
// from the class to hear them. No lock: callers serialise their calls.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace velorin {

class CorvexContext;

struct CorvexRange {
    int32_t sequence = 0;
    int64_t openedAt = 0;
    uint64_t first = 0, last = 0;
    int32_t hitsWithoutFlag = 0, hitsWithFlag = 0, expectedMinusHits = 0;
    uint8_t marked = 0;
    float valueSum = 0.0f;
};

struct CorvexPeer {
    sockaddr_storage address{};
    int64_t lastSeen = 0;
    uint8_t active = 0;
};

// The numeric text of an IPv4 or IPv6 address; "IP Family invalid" else.
std::string peerAddressText(const sockaddr_storage& address);

class CorvexStatus {
public:
    static constexpr int kRanges = 10;
    static constexpr int kPeers = 10;
    // clock: monotonic nanoseconds for the peer times (tests give their own).
    using Clock = int64_t (*)();
    explicit CorvexStatus(CorvexContext* context, int32_t blockLength = 2040, Clock clock = nullptr);
    virtual ~CorvexStatus() = default;
    CorvexStatus(const CorvexStatus&) = delete;
    CorvexStatus& operator=(const CorvexStatus&) = delete;

    virtual void notePeerAddress(const sockaddr_storage& address);
    virtual void addRangeValue(uint64_t position, float value);
    virtual void addRange(uint64_t first, uint64_t last);
    virtual void addRangeExpected(uint32_t from, uint32_t to);
    virtual void countRangeHit(uint64_t position, uint32_t flag);
    virtual void setMarkRanges(uint8_t mark) { mark_ = mark; }
    virtual void setSecondFlag(uint8_t flag) { secondFlag_ = flag; }
    virtual void setHostValues(uint64_t a, uint64_t b)
    {
        hostValues_[0] = a;
        hostValues_[1] = b;
    }

    const CorvexRange& range(int slot) const { return ranges_[slot]; }
    uint64_t ringPosition() const { return ringPosition_; }
    const CorvexPeer& peer(int slot) const { return peers_[slot]; }

protected:
    virtual void onValueOutsideRanges(uint64_t, float) {}
    virtual void onRangeChanged(const CorvexRange&) {}
    virtual void onPeerNew(const std::string&) {}
    virtual void onPeerTimeout(const std::string&) {}
    virtual void onPeerReturned(const std::string&) {}
    virtual void onPeerTableFull() {}

private:
    int slotInSearchOrder(int step) const
    {
        return static_cast<int>((ringPosition_ + kRanges - step) % kRanges);
    }
    static bool contains(const CorvexRange& r, uint64_t position);
    int64_t now() const;

    CorvexContext* context_;
    int32_t blockLength_;
    Clock clock_;
    uint64_t hostValues_[2] = {};
    CorvexRange ranges_[kRanges];
    uint64_t ringPosition_ = 0;
    int32_t sequence_ = 0;
    CorvexPeer peers_[kPeers];
    uint8_t mark_ = 0;
    uint8_t secondFlag_ = 0;
};

}  // namespace velorin
