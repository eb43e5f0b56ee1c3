#include "codec/CorvexStatus.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <ctime>

#include "codec/CorvexLogger.h"

namespace velorin {

namespace {

int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool samePeer(const sockaddr_storage& a, const sockaddr_storage& b)
{
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && x.sin6_flowinfo == y.sin6_flowinfo &&
               std::memcmp(&x.sin6_addr, &y.sin6_addr, 16) == 0 && x.sin6_scope_id == y.sin6_scope_id;
    }
    return false;
}

}  // namespace

std::string peerAddressText(const sockaddr_storage& address)
{
    char text[46] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    else
        return "IP Family invalid";
    return text;
}

CorvexStatus::CorvexStatus(CorvexContext* context, int32_t blockLength, Clock clock)
    : context_(context)
    , blockLength_(blockLength)
    , clock_(clock != nullptr ? clock : monotonicNanoseconds)
{}

int64_t CorvexStatus::now() const
{
    return clock_();
}

bool CorvexStatus::contains(const CorvexRange& r, uint64_t p)
{
    if (p == r.first) return true;
    if (r.first <= r.last) return r.first <= p && p <= r.last;
    return p >= r.first || p <= r.last;
}

void CorvexStatus::addRange(uint64_t first, uint64_t last)
{
    CorvexRange& r = ranges_[ringPosition_];
    ringPosition_ = (ringPosition_ + 1) % kRanges;
    r = CorvexRange();
    r.first = first;
    r.last = last;
    r.openedAt = CorvexLogger::realtimeNanoseconds();
    r.sequence = sequence_++;
    r.marked = mark_;
    onRangeChanged(r);
}

void CorvexStatus::countRangeHit(uint64_t position, uint32_t flag)
{
    for (int step = 0; step < kRanges; ++step) {
        CorvexRange& r = ranges_[slotInSearchOrder(step)];
        if (!contains(r, position)) continue;
        --r.expectedMinusHits;
        ((flag & 0xFF) != 0 ? r.hitsWithFlag : r.hitsWithoutFlag) += 1;
        if (mark_) r.marked = 1;
        onRangeChanged(r);
        return;
    }
}

void CorvexStatus::addRangeValue(uint64_t position, float value)
{
    for (int step = 0; step < kRanges; ++step) {
        CorvexRange& r = ranges_[slotInSearchOrder(step)];
        if (r.first == 0 && r.last == 0) continue;
        const uint32_t upper = static_cast<uint32_t>(r.last + static_cast<uint64_t>(blockLength_) + 3071);
        bool match;
        if (r.first == 0)
            match = position == 0 || position <= upper;
        else if (position == r.first)
            match = true;
        else if (upper >= r.first)
            match = r.first <= position && position <= upper;
        else
            match = position >= r.first || position <= upper;
        if (match) {
            r.valueSum += value;
            onRangeChanged(r);
            return;
        }
    }
    onValueOutsideRanges(position, value);
}

void CorvexStatus::addRangeExpected(uint32_t from, uint32_t to)
{
    if (blockLength_ <= 0) return;
    const int64_t count = static_cast<int64_t>(static_cast<uint32_t>(to - from)) / blockLength_;
    // The probes step through the span, one a block from its start.
    for (int64_t k = 0; k < count; ++k) {
        const uint32_t position = static_cast<uint32_t>(from + static_cast<uint32_t>(k * blockLength_));
        for (int step = 0; step < kRanges; ++step) {
            CorvexRange& r = ranges_[slotInSearchOrder(step)];
            if (!contains(r, position)) continue;
            ++r.expectedMinusHits;
            if (mark_) r.marked = 1;
            onRangeChanged(r);
        }
    }
}

void CorvexStatus::notePeerAddress(const sockaddr_storage& address)
{
    const int64_t current = now();
    int found = -1;
    for (int i = 0; i < kPeers && found < 0; ++i)
        if (samePeer(peers_[i].address, address)) found = i;
    if (found >= 0) {
        if (!peers_[found].active) onPeerReturned(peerAddressText(address));
        peers_[found].active = 1;
        peers_[found].lastSeen = current;
    } else {
        int chosen = -1;
        for (int i = 0; i < kPeers; ++i)
            if (!peers_[i].active && peers_[i].lastSeen < current &&
                (chosen < 0 || peers_[i].lastSeen < peers_[chosen].lastSeen))
                chosen = i;
        if (chosen < 0) {
            onPeerTableFull();
        } else {
            peers_[chosen].active = 1;
            peers_[chosen].lastSeen = current;
            peers_[chosen].address = address;
            onPeerNew(peerAddressText(address));
        }
    }
    for (CorvexPeer& p : peers_)
        if (p.active && static_cast<double>(current - p.lastSeen) > 5.0e9) {
            const std::string text = peerAddressText(p.address);
            p = CorvexPeer();
            onPeerTimeout(text);
        }
}

}  // namespace velorin
