#pragma once
// Big-endian values as a type. Console memory holds every multi-byte value
// most significant byte first; `be<T>` stores T that way and swaps on each
// load and store, so a console record is a plain struct of be<> fields.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rex {

template <typename T>
constexpr T byte_swap(T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (sizeof(T) == 1) {
    return value;
  } else if constexpr (std::is_enum_v<T>) {
    using U = std::underlying_type_t<T>;
    return static_cast<T>(byte_swap(static_cast<U>(value)));
  } else if constexpr (std::is_integral_v<T>) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    if constexpr (sizeof(T) == 2) u = __builtin_bswap16(u);
    if constexpr (sizeof(T) == 4) u = __builtin_bswap32(u);
    if constexpr (sizeof(T) == 8) u = __builtin_bswap64(u);
    return static_cast<T>(u);
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
  } else {
    static_assert(sizeof(T) == 0, "byte_swap: unsupported type");
  }
}

// A T kept in console byte order. Same size and alignment as T, so console
// records laid out with natural alignment match their C++ structs.
template <typename T>
struct be {
  static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "be<T> holds numbers and enums");
  using value_type = T;

  be() = default;
  constexpr be(T value) : raw_(byte_swap(value)) {}  // NOLINT: implicit by design

  constexpr T get() const { return byte_swap(raw_); }
  constexpr operator T() const { return get(); }  // NOLINT
  constexpr be& operator=(T value) {
    raw_ = byte_swap(value);
    return *this;
  }
  template <typename U>
  be& operator+=(U v) { return *this = static_cast<T>(get() + v); }
  template <typename U>
  be& operator-=(U v) { return *this = static_cast<T>(get() - v); }
  template <typename U>
  be& operator|=(U v) { return *this = static_cast<T>(get() | v); }
  template <typename U>
  be& operator&=(U v) { return *this = static_cast<T>(get() & v); }

  // The stored bytes as they lie in console memory.
  constexpr T raw() const { return raw_; }
  static constexpr be from_raw(T raw) {
    be b;
    b.raw_ = raw;
    return b;
  }

 private:
  T raw_;
};

static_assert(sizeof(be<uint32_t>) == 4 && alignof(be<uint32_t>) == 4);
static_assert(sizeof(be<double>) == 8 && std::is_trivially_copyable_v<be<double>>);

// Loads and stores of big-endian values at unaligned host pointers.
template <typename T>
inline T load_be(const void* p) {
  T raw;
  std::memcpy(&raw, p, sizeof(T));
  return byte_swap(raw);
}
template <typename T>
inline void store_be(void* p, T value) {
  T raw = byte_swap(value);
  std::memcpy(p, &raw, sizeof(T));
}

}  // namespace rex
