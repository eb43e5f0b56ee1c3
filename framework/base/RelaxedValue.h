// A value shared between the audio path and a reader on another thread
// without a lock (meters and their restart bytes): every load and store is
// a relaxed atomic access, so neither side ever reads a torn or stale-cached
// value, and no ordering with other data is implied.
#pragma once

#include <atomic>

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

}  // namespace velorin
