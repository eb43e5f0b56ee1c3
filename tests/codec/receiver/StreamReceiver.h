// A receiver of the codec stream written from the stream format alone: data
// packet headers of every version (time stamp, level code, frame counter,
// block length), reset packets in every form (RDS2 levels, the compact
// state, variable bit rate, decoder commands), pilot phase, RDS sections,
// the coded runs, lost data packets restored from the redundancy packets of
// their group, and the planes back to a 192 kHz multiplex. It shares no
// code with the encoder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/codec/ReferenceStreamDecoder.h"
#include "tests/codec/receiver/SamplePlanes.h"

namespace velorin::receiver {

struct RdsSection {
    bool carried = false, boundary = false;
    uint32_t phase = 0;  // 1/65,536 of a bit
    std::vector<uint8_t> bits;
};

struct ResetInfo {
    bool present = false;
    uint8_t pilotLevel = 0, rdsLevels[4] = {};
    uint32_t bitRate = 0;
    uint8_t flags = 0;
    bool compact = false, vbr = false, command = false, dualRate = false, rds2 = false;
    uint8_t noiseCode = 0;
    int32_t noiseThreshold = 1;
    uint32_t vbrMaximum = 0;
    std::vector<uint8_t> commandBytes;
    size_t length = 0;
    const uint8_t* bytes = nullptr;
};

struct DataPacket {
    int version = -1;
    uint8_t flags = 0;
    bool stamped = false;
    uint32_t stampCode = 0, stampOffset = 0;
    bool levelFlag = false;
    uint32_t levelCode = 0;
    uint32_t counter = 0, blockLength = 0;
    size_t headerLength = 0;
    ResetInfo reset;
    uint32_t pilotPhase = 0, cycles = 0;
    std::vector<RdsSection> rds;  // stream 0, then the carried RDS2 streams
    std::vector<int32_t> ch0, ch1, third;
    size_t size = 0;  // bytes parsed: header and payload
};

// What a reset packet latches for the packets that follow it.
struct Latched {
    bool valid = false;
    bool rds2 = false, compact = false, vbr = false;
    bool carried[4] = {true, false, false, false};
    uint32_t bitRate = 0, vbrMaximum = 0;
    int32_t noise = 1;
};

// Parses one data packet. False when it cannot be read (or when nothing has
// been latched yet and it carries no reset packet).
inline bool parseDataPacket(const uint8_t* p, size_t size, Latched& latched, DataPacket& out,
                            std::string* why)
{
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (size < 8) return fail("short packet");
    try {
        out = DataPacket{};
        out.version = p[0];
        out.flags = p[1];
        if (out.version > 3) return fail("unknown version");
        if (out.flags & 0x80) return fail("a redundancy packet");
        reference::BitReader r(p, size);
        if (out.version == 0) {
            r.read(15);
        } else {
            r.read(16);
            if (out.flags & 0x01) {
                out.stamped = true;
                out.stampCode = static_cast<uint32_t>(r.read(17));
                out.stampOffset = static_cast<uint32_t>(r.read(20));
            }
            if (out.version == 3) {
                out.levelFlag = r.read(1) != 0;
                if (out.levelFlag) out.levelCode = static_cast<uint32_t>(r.read(11));
            }
        }
        out.counter = static_cast<uint32_t>(r.read(32));
        out.blockLength = static_cast<uint32_t>(r.read(16));
        size_t at = (r.bitPosition() + 7) / 8;
        out.headerLength = at;
        if (out.flags & 0x40) {
            ResetInfo& z = out.reset;
            z.present = true;
            z.bytes = p + at;
            if (at + 5 > size) return fail("short reset packet");
            z.pilotLevel = p[at];
            z.rdsLevels[0] = p[at + 1];
            z.bitRate = static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3];
            z.flags = p[at + 4];
            z.compact = z.flags & 0x40;
            z.vbr = z.flags & 0x20;
            z.command = z.flags & 0x10;
            z.dualRate = z.flags & 0x08;
            z.rds2 = z.flags & 0x04;
            size_t k = 5;
            if (z.rds2) {
                if (at + 8 > size) return fail("short reset packet");
                for (int s = 1; s < 4; ++s) z.rdsLevels[s] = p[at + 4 + static_cast<size_t>(s)];
                k = 8;
            }
            k += 2 * ((z.compact ? 12 : 16) + 2);
            z.vbrMaximum = z.bitRate;
            if (z.vbr) {
                if (at + k + 3 > size) return fail("short reset packet");
                z.noiseCode = p[at + k];
                z.noiseThreshold = noiseThresholdOf(z.noiseCode);
                z.vbrMaximum = static_cast<uint32_t>(p[at + k + 1]) << 8 | p[at + k + 2];
                k += 3;
            }
            if (z.command) {
                if (at + k + 2 > size) return fail("short reset packet");
                const size_t n = p[at + k] | static_cast<size_t>(p[at + k + 1]) << 8;
                if (at + k + 2 + n > size) return fail("short command");
                z.commandBytes.assign(p + at + k + 2, p + at + k + 2 + n);
                k += 2 + n;
            }
            z.length = k;
            at += k;
            latched.valid = true;
            latched.rds2 = z.rds2;
            latched.compact = z.compact;
            latched.vbr = z.vbr;
            latched.bitRate = z.bitRate;
            latched.noise = z.vbr ? z.noiseThreshold : 1;
            const uint32_t top = z.vbrMaximum;
            latched.vbrMaximum = z.vbr ? floatRate(top, z.compact) : 0;
            for (int s = 1; s < 4; ++s) latched.carried[s] = z.rds2 && z.rdsLevels[s] != 0;
        }
        if (!latched.valid) return fail("no reset packet yet");
        if (at + 2 > size) return fail("no pilot phase");
        out.pilotPhase = static_cast<uint32_t>(p[at]) << 8 | p[at + 1];
        at += 2;
        if (latched.rds2) out.cycles = p[at++] >> 6;
        for (int s = 0; s < 4; ++s) {
            if (!latched.carried[s]) continue;
            reference::BitReader b(p + at, size - at);
            RdsSection section;
            section.carried = b.read(1);
            section.boundary = b.read(1);
            const unsigned count = static_cast<unsigned>(b.read(6));
            section.phase = static_cast<uint32_t>(b.read(16));
            for (unsigned i = 0; i < count; ++i) section.bits.push_back(static_cast<uint8_t>(b.read(1)));
            at += (b.bitPosition() + 7) / 8;
            out.rds.push_back(std::move(section));
        }
        const size_t n = out.blockLength / 5;
        const unsigned w = static_cast<unsigned>(
            Planes().escapeBits(out.version, latched.bitRate, latched.compact));
        const int32_t grouping = static_cast<int32_t>(latched.bitRate);
        const int32_t range = 1 << std::clamp(
                                  static_cast<int32_t>(std::trunc(
                                      (static_cast<float>(latched.bitRate) - 64.0f) / 64.0f + 0.5f)),
                                  0, 16);
        auto run = [&](size_t count) {
            size_t bits = 0;
            std::vector<int32_t> v = out.version == 0
                                         ? reference::decodeCompact(p + at, size - at, count, range, w, &bits)
                                         : reference::decodeWide(p + at, size - at, count, grouping,
                                                                 out.version, w, &bits);
            at += (bits + 7) / 8;
            if (v.size() != count) throw std::runtime_error("a run of the wrong length");
            return v;
        };
        if (out.flags & 0x20) {
            out.ch0 = run(n);
            const std::vector<int32_t> d = run(n);
            out.ch1.resize(n);
            for (size_t i = 0; i < n; ++i) out.ch1[i] = out.ch0[i] + d[i];
        } else {
            std::vector<int32_t> both = run(2 * n);
            out.ch0.assign(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(n));
            out.ch1.assign(both.begin() + static_cast<std::ptrdiff_t>(n), both.end());
        }
        if (!(out.flags & 0x10)) out.third = run(n);
        out.size = at;
        if (at != size) return fail("bytes left over");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return true;
}

// ---------------------------------------------------------------- redundancy

// The matrix elements of the recovery blocks 1 .. m-1 for m = 2..6 (lines
// "m r n v_0 .. v_(n-1)"); block 0 is the plain XOR.
class CauchyRows {
public:
    explicit CauchyRows(const std::string& path)
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream s(line);
            int m = 0, r = 0, n = 0;
            s >> m >> r >> n;
            std::vector<uint8_t> v;
            for (int i = 0; i < n; ++i) {
                int x = 0;
                s >> x;
                v.push_back(static_cast<uint8_t>(x));
            }
            rows_[{m, r}] = v;
        }
    }
    bool has(int m) const { return m == 1 || rows_.count({m, 1}) > 0; }
    uint8_t element(int m, int r, int j) const
    {
        if (r == 0) return 1;
        return rows_.at({m, r}).at(static_cast<size_t>(j));
    }

private:
    std::map<std::pair<int, int>, std::vector<uint8_t>> rows_;
};

inline uint8_t timesTwo(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x87 : 0));
}

// A data packet as it stands in its group's block: padded to B bytes, the
// padding's length in its last byte (bit 0x04 of byte 1) or two (0x08).
inline std::vector<uint8_t> paddedBlock(const std::vector<uint8_t>& packet, size_t b)
{
    std::vector<uint8_t> block(packet);
    if (block.size() >= b) return block;
    const size_t pad = b - block.size();
    block.resize(b, 0);
    if (pad <= 255) {
        block[1] |= 0x04;
        block[b - 1] = static_cast<uint8_t>(pad);
    } else {
        block[1] |= 0x08;
        block[b - 2] = static_cast<uint8_t>(pad >> 8);
        block[b - 1] = static_cast<uint8_t>(pad);
    }
    return block;
}

inline std::vector<uint8_t> strippedBlock(std::vector<uint8_t> block)
{
    if (block.size() < 2) return block;
    size_t pad = 0;
    if (block[1] & 0x04) {
        pad = block.back();
        block[1] &= static_cast<uint8_t>(~0x04);
    } else if (block[1] & 0x08) {
        pad = static_cast<size_t>(block[block.size() - 2]) << 8 | block.back();
        block[1] &= static_cast<uint8_t>(~0x08);
    }
    block.resize(block.size() - std::min(pad, block.size()));
    return block;
}

// The header of a redundancy packet: the frame counter of its group's first
// data packet, the counter step, its index and the group's k and m.
struct RecoveryHeader {
    uint32_t first = 0, step = 0;
    int index = 0, k = 0, m = 0;
};

inline bool readRecoveryHeader(const std::vector<uint8_t>& p, RecoveryHeader& h)
{
    if (p.size() < 11 || !(p[1] & 0x80)) return false;
    reference::BitReader r(p.data(), 11);
    r.read(9);
    h.first = static_cast<uint32_t>(r.read(32));
    h.step = static_cast<uint32_t>(r.read(16));
    h.index = static_cast<int>(r.read(8));
    h.k = static_cast<int>(r.read(8));
    h.m = static_cast<int>(r.read(8));
    return true;
}

// The frame counter of a data packet (of at least 11 bytes).
inline uint32_t dataPacketCounter(const std::vector<uint8_t>& p)
{
    reference::BitReader r(p.data(), p.size());
    r.read(p[0] == 0 ? 15 : 16);
    if (p[0] != 0 && (p[1] & 0x01)) r.read(37);
    if (p[0] == 3 && r.read(1)) r.read(11);
    return static_cast<uint32_t>(r.read(32));
}

struct RecoveryStats {
    size_t groups = 0, restored = 0, unrecoverable = 0;
};

// The data packets in stream order, each lost one that its group's
// redundancy packets can restore put back in its place.
inline std::vector<std::vector<uint8_t>> restorePackets(const std::vector<std::vector<uint8_t>>& received,
                                                        const CauchyRows& rows, RecoveryStats* stats)
{
    std::map<uint32_t, std::vector<uint8_t>> data;  // by frame counter
    struct Group {
        uint32_t first = 0, step = 0;
        int k = 0, m = 0;
        std::map<int, std::vector<uint8_t>> recovery;
    };
    std::map<std::pair<uint32_t, uint32_t>, Group> groups;
    std::vector<uint32_t> order;  // counters as they came
    for (const std::vector<uint8_t>& p : received) {
        if (p.size() < 11) continue;
        if (RecoveryHeader h; readRecoveryHeader(p, h)) {
            Group& slot = groups[{h.first, h.step}];
            if (slot.k == 0) {
                slot.first = h.first;
                slot.step = h.step;
                slot.k = h.k;
                slot.m = h.m;
            }
            slot.recovery[h.index].assign(p.begin() + 11, p.end());
            continue;
        }
        const uint32_t counter = dataPacketCounter(p);
        data[counter] = p;
        order.push_back(counter);
    }
    for (auto& [key, g] : groups) {
        if (stats) ++stats->groups;
        std::vector<int> missing;
        for (int j = 0; j < g.k; ++j)
            if (!data.count(g.first + static_cast<uint32_t>(j) * g.step)) missing.push_back(j);
        if (missing.empty()) continue;
        if (g.recovery.empty() || static_cast<int>(g.recovery.size()) < static_cast<int>(missing.size()) ||
            !rows.has(g.m)) {
            if (stats) stats->unrecoverable += missing.size();
            continue;
        }
        const size_t b = g.recovery.begin()->second.size();
        if (b % 8 != 0 || b == 0) continue;
        const size_t sub = b / 8;
        if (g.k == 1) {
            data[g.first] = strippedBlock(g.recovery.begin()->second);
            order.push_back(g.first);
            if (stats) ++stats->restored;
            continue;
        }
        // Unknowns: sub-block s of missing block u, 8 u + s. Each recovery
        // sub-block gives one equation over GF(2) on those sub-blocks.
        const size_t unknowns = 8 * missing.size();
        std::vector<std::vector<uint8_t>> lhs;
        std::vector<std::vector<uint8_t>> rhs;
        for (auto& [r, block] : g.recovery) {
            if (lhs.size() >= unknowns) break;
            for (int t = 0; t < 8; ++t) {
                std::vector<uint8_t> row(unknowns, 0);
                std::vector<uint8_t> value(block.begin() + static_cast<std::ptrdiff_t>(t * sub),
                                           block.begin() + static_cast<std::ptrdiff_t>((t + 1) * sub));
                for (int j = 0; j < g.k; ++j) {
                    uint8_t e = rows.element(g.m, r, j);
                    for (int i = 0; i < t; ++i) e = timesTwo(e);
                    auto lost = std::find(missing.begin(), missing.end(), j);
                    if (lost != missing.end()) {
                        const size_t u = static_cast<size_t>(lost - missing.begin());
                        for (int s = 0; s < 8; ++s)
                            if (e & (1 << s)) row[8 * u + static_cast<size_t>(s)] ^= 1;
                    } else {
                        const std::vector<uint8_t> d = paddedBlock(
                            data.at(g.first + static_cast<uint32_t>(j) * g.step), b);
                        for (int s = 0; s < 8; ++s)
                            if (e & (1 << s))
                                for (size_t i = 0; i < sub; ++i)
                                    value[i] ^= d[static_cast<size_t>(s) * sub + i];
                    }
                }
                lhs.push_back(row);
                rhs.push_back(value);
            }
        }
        // Gaussian elimination over GF(2).
        bool solved = true;
        for (size_t c = 0; c < unknowns && solved; ++c) {
            size_t pivot = c;
            while (pivot < lhs.size() && !lhs[pivot][c]) ++pivot;
            if (pivot == lhs.size()) {
                solved = false;
                break;
            }
            std::swap(lhs[pivot], lhs[c]);
            std::swap(rhs[pivot], rhs[c]);
            for (size_t i = 0; i < lhs.size(); ++i)
                if (i != c && lhs[i][c]) {
                    for (size_t x = 0; x < unknowns; ++x) lhs[i][x] ^= lhs[c][x];
                    for (size_t x = 0; x < sub; ++x) rhs[i][x] ^= rhs[c][x];
                }
        }
        if (!solved) {
            if (stats) stats->unrecoverable += missing.size();
            continue;
        }
        for (size_t u = 0; u < missing.size(); ++u) {
            std::vector<uint8_t> block(b);
            for (size_t s = 0; s < 8; ++s)
                std::copy(rhs[8 * u + s].begin(), rhs[8 * u + s].end(),
                          block.begin() + static_cast<std::ptrdiff_t>(s * sub));
            const uint32_t counter = g.first + static_cast<uint32_t>(missing[u]) * g.step;
            data[counter] = strippedBlock(block);
            order.push_back(counter);
            if (stats) ++stats->restored;
        }
    }
    // Stream order: by the counter's distance from the first one received.
    std::vector<std::vector<uint8_t>> out;
    if (order.empty()) return out;
    const uint32_t origin = *std::min_element(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return static_cast<int32_t>(a - order.front()) < static_cast<int32_t>(b - order.front());
    });
    std::vector<std::pair<uint32_t, uint32_t>> sorted;
    for (const auto& [counter, p] : data) sorted.push_back({counter - origin, counter});
    std::sort(sorted.begin(), sorted.end());
    for (const auto& s : sorted) out.push_back(data[s.second]);
    return out;
}

// ---------------------------------------------------------------- stream

// The whole stream decoded: per block its packet fields, and the planes at
// 38.4 kHz.
struct DecodedStream {
    std::vector<DataPacket> packets;
    std::vector<float> planes[3];
    std::vector<double> blockEndPhase;  // pilot cycles (fraction, plus whole cycles when sent)
    std::vector<uint8_t> rdsBits[4];
    size_t errors = 0, gaps = 0, undecoded = 0;
    std::string firstError;
};

inline DecodedStream decodeStream(const std::vector<std::vector<uint8_t>>& packets)
{
    DecodedStream out;
    Latched latched;
    Planes planes;
    bool haveCounter = false;
    uint32_t next = 0;
    for (const std::vector<uint8_t>& p : packets) {
        DataPacket d;
        std::string why;
        const bool ok = parseDataPacket(p.data(), p.size(), latched, d, &why);
        if (!ok) {
            if (latched.valid) {
                ++out.errors;
                if (out.firstError.empty()) out.firstError = why;
            }
            planes.lose();
            continue;
        }
        if (haveCounter && d.counter != next) {
            ++out.gaps;
            planes.lose();
        }
        haveCounter = true;
        next = d.counter + d.blockLength;
        if (d.reset.present)
            planes.restart(d.version, d.reset.bytes, d.reset.compact, d.reset.vbr, latched.noise,
                           d.reset.bitRate);
        const size_t n = d.ch0.size();
        if (!planes.synced()) {
            ++out.undecoded;
            for (auto& plane : out.planes) plane.insert(plane.end(), n, 0.0f);
        } else {
            planes.decode(d.ch0.data(), d.ch1.data(), d.third.empty() ? nullptr : d.third.data(), n,
                          out.planes);
            planes.afterBlock(d.size, d.reset.present ? d.reset.length : 0, d.blockLength,
                              latched.vbrMaximum);
        }
        out.blockEndPhase.push_back(d.pilotPhase / 65536.0 + d.cycles);
        for (size_t s = 0, k = 0; s < 4; ++s) {
            if (!latched.carried[s]) continue;
            if (k < d.rds.size())
                out.rdsBits[s].insert(out.rdsBits[s].end(), d.rds[k].bits.begin(), d.rds[k].bits.end());
            ++k;
        }
        out.packets.push_back(std::move(d));
    }
    return out;
}

// Windowed-sinc interpolation by five (38.4 kHz to 192 kHz).
inline std::vector<double> upByFive(const std::vector<float>& x)
{
    constexpr int kHalf = 160;
    std::vector<double> h(2 * kHalf + 1);
    for (int k = -kHalf; k <= kHalf; ++k) {
        const double t = k / 5.0;
        const double fc = 18000.0 / 38400.0;
        const double s = k == 0 ? 2.0 * fc : std::sin(2.0 * M_PI * fc * t) / (M_PI * t);
        const double w = 0.42 + 0.5 * std::cos(M_PI * k / (kHalf + 1)) +
                         0.08 * std::cos(2.0 * M_PI * k / (kHalf + 1));
        h[static_cast<size_t>(k + kHalf)] = s * w;
    }
    std::vector<double> y(5 * x.size(), 0.0);
    for (size_t t = 0; t < y.size(); ++t) {
        double s = 0.0;
        const int64_t centre = static_cast<int64_t>(t);
        for (int64_t j = (centre - kHalf + 4) / 5; 5 * j <= centre + kHalf; ++j) {
            if (j < 0 || j >= static_cast<int64_t>(x.size())) continue;
            s += x[static_cast<size_t>(j)] * h[static_cast<size_t>(5 * j - centre + kHalf)];
        }
        y[t] = s;
    }
    return y;
}

// The stream's pilot phase (cycles) at 192 kHz frame t of the stream.
inline double pilotPhaseAt(const DecodedStream& s, size_t t)
{
    const size_t block = std::min(t / 2040, s.blockEndPhase.size() - 1);
    return s.blockEndPhase[block] -
           static_cast<double>(static_cast<int64_t>(block * 2040 + 2039) - static_cast<int64_t>(t)) *
               19000.0 / 192000.0;
}

// The multiplex at 192 kHz: the sum, the difference on 38 kHz, the pilot at
// the reset packet's level and the main RDS stream's biphase symbols on
// 57 kHz, all locked to the stream's pilot phase.
inline std::vector<float> rebuildMultiplex(const DecodedStream& s)
{
    std::vector<float> sum(s.planes[0].size()), difference(s.planes[0].size());
    for (size_t i = 0; i < sum.size(); ++i) {
        sum[i] = 0.5f * (s.planes[0][i] + s.planes[1][i]);
        difference[i] = 0.5f * (s.planes[0][i] - s.planes[1][i]);
    }
    const std::vector<double> m = upByFive(sum), d = upByFive(difference);
    double pilot = 0.0, rds = 0.0;
    // The levels of the reset packets (the first ones may come before the
    // RDS was found); the largest of each.
    for (const DataPacket& p : s.packets)
        if (p.reset.present) {
            pilot = std::max(pilot, p.reset.pilotLevel / 255.0 * 0.18);
            rds = std::max(rds, p.reset.rdsLevels[0] / 255.0 / 11.111111 / 2.0);
        }
    std::vector<float> x(m.size());
    const double period = 192000.0 / 1187.5;
    for (size_t t = 0; t < x.size(); ++t) {
        const double theta = 2.0 * M_PI * pilotPhaseAt(s, t);
        double v = m[t] + d[t] * std::sin(2.0 * theta) + pilot * std::sin(theta);
        const size_t bit = static_cast<size_t>(static_cast<double>(t) / period);
        if (bit < s.rdsBits[0].size()) {
            const double within = static_cast<double>(t) / period - static_cast<double>(bit);
            const double symbol = (s.rdsBits[0][bit] ? 1.0 : -1.0) * std::sin(2.0 * M_PI * within);
            v += 2.0 * rds * symbol * std::sin(3.0 * theta);
        }
        x[t] = static_cast<float>(v);
    }
    return x;
}

}  // namespace velorin::receiver
