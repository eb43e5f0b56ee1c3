// A value shared between the audio path and a reader on another thread
// without a lock (meters and their restart bytes): every load and store is
// a relaxed atomic access, so neither side ever reads a torn or stale-cached
// value, and no ordering with other data is implied.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace velorin {

template <class T>
class RelaxedValue {
public:
    constexpr RelaxedValue(T initial = T{}) noexcept : value(initial) {}
    // A copy takes the value as it stands (a relaxed load), so a record of
    // these values can be copied as one snapshot of its fields.
    RelaxedValue(const RelaxedValue& other) noexcept : value(other.load()) {}
    RelaxedValue& operator=(const RelaxedValue& other) noexcept
    {
        store(other.load());
        return *this;
    }

    T load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(T v) noexcept { value.store(v, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }
    T operator=(T v) noexcept
    {
        store(v);
        return v;
    }

private:
    std::atomic<T> value;
};

// The same access for a plain field that one thread writes while another
// reads it (settings fields, per-block chain fields): the writer publishes
// with publishField, every concurrent reader takes it with readField.
template <class T>
inline void publishField(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

template <class T>
inline T readField(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

// A whole record of such fields (a settings block the walkers write while a
// lane copies it): taken in relaxed loads as wide as the record's alignment
// allows (so no aligned field is torn), never racing with a publishField.
namespace relaxed_record {
typedef uint64_t __attribute__((__may_alias__)) Word8;
typedef uint32_t __attribute__((__may_alias__)) Word4;
typedef uint16_t __attribute__((__may_alias__)) Word2;

template <class W>
inline size_t copyWords(unsigned char* to, const unsigned char* from, size_t i, size_t end)
{
    for (; i + sizeof(W) <= end; i += sizeof(W)) {
        const W w = __atomic_load_n(reinterpret_cast<const W*>(from + i), __ATOMIC_RELAXED);
        std::memcpy(to + i, &w, sizeof w);
    }
    return i;
}

template <class W>
inline bool sameWords(const unsigned char* copy, const unsigned char* live, size_t& i, size_t end)
{
    for (; i + sizeof(W) <= end; i += sizeof(W)) {
        const W w = __atomic_load_n(reinterpret_cast<const W*>(live + i), __ATOMIC_RELAXED);
        if (std::memcmp(copy + i, &w, sizeof w) != 0) return false;
    }
    return true;
}
}  // namespace relaxed_record

// The first `bytes` bytes of a live record into plain storage (an image
// for change detection, so T need not be trivially copyable).
template <class T>
inline void readRecordBytes(void* out, const T& live, size_t bytes)
{
    using namespace relaxed_record;
    const auto* from = reinterpret_cast<const unsigned char*>(&live);
    auto* to = static_cast<unsigned char*>(out);
    const size_t end = bytes < sizeof(T) ? bytes : sizeof(T);
    size_t i = 0;
    if constexpr (alignof(T) >= 8) i = copyWords<Word8>(to, from, i, end);
    if constexpr (alignof(T) >= 4) i = copyWords<Word4>(to, from, i, end);
    if constexpr (alignof(T) >= 2) i = copyWords<Word2>(to, from, i, end);
    copyWords<unsigned char>(to, from, i, end);
}

template <class T>
inline void readRecord(T& out, const T& live)
{
    static_assert(std::is_trivially_copyable_v<T>);
    readRecordBytes(&out, live, sizeof(T));
}

// Whether the first `bytes` bytes of a live record, taken as readRecord
// takes them, equal a plain copy of them (a memcmp that never races with a
// publishField).
template <class T>
inline bool sameAsRecord(const void* copy, const T& live, size_t bytes)
{
    using namespace relaxed_record;
    const auto* from = reinterpret_cast<const unsigned char*>(&live);
    const auto* to = static_cast<const unsigned char*>(copy);
    const size_t end = bytes < sizeof(T) ? bytes : sizeof(T);
    size_t i = 0;
    if constexpr (alignof(T) >= 8)
        if (!sameWords<Word8>(to, from, i, end)) return false;
    if constexpr (alignof(T) >= 4)
        if (!sameWords<Word4>(to, from, i, end)) return false;
    if constexpr (alignof(T) >= 2)
        if (!sameWords<Word2>(to, from, i, end)) return false;
    return sameWords<unsigned char>(to, from, i, end);
}

}  // namespace velorin
