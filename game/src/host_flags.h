#pragma once
// Flags of the game program's own modules (category "ZTR"). Their text rules
// differ from the runtime's typed flags: a boolean takes exactly "1", "true"
// or "yes" as true and every other text as false, and never refuses one; a
// double takes a text only when the whole of it is a number and registers
// its default in "%f" form; a 32-bit integer takes its decimal text. Each
// flag registers on construction (at static initialisation for flags at
// namespace scope) and unregisters when destroyed, at exit.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ztr {

inline constexpr const char* kHostFlagCategory = "ZTR";

// The host modules' boolean reading of a text.
bool ParseHostBool(std::string_view text);

template <typename T>
class HostFlag;

template <>
class HostFlag<bool> {
 public:
  HostFlag(const char* name, bool def, const char* help);
  ~HostFlag();
  HostFlag(const HostFlag&) = delete;
  HostFlag& operator=(const HostFlag&) = delete;
  bool get() const { return value_.load(std::memory_order_relaxed); }
  operator bool() const { return get(); }
  void set(bool v) { value_.store(v, std::memory_order_relaxed); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::atomic<bool> value_;
};

template <>
class HostFlag<int32_t> {
 public:
  HostFlag(const char* name, int32_t def, const char* help);
  ~HostFlag();
  HostFlag(const HostFlag&) = delete;
  HostFlag& operator=(const HostFlag&) = delete;
  int32_t get() const { return value_.load(std::memory_order_relaxed); }
  operator int32_t() const { return get(); }
  void set(int32_t v) { value_.store(v, std::memory_order_relaxed); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::atomic<int32_t> value_;
};

template <>
class HostFlag<double> {
 public:
  HostFlag(const char* name, double def, const char* help);
  ~HostFlag();
  HostFlag(const HostFlag&) = delete;
  HostFlag& operator=(const HostFlag&) = delete;
  double get() const { return value_.load(std::memory_order_relaxed); }
  operator double() const { return get(); }
  void set(double v) { value_.store(v, std::memory_order_relaxed); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::atomic<double> value_;
};

template <>
class HostFlag<std::string> {
 public:
  HostFlag(const char* name, const char* def, const char* help);
  ~HostFlag();
  HostFlag(const HostFlag&) = delete;
  HostFlag& operator=(const HostFlag&) = delete;
  std::string get() const;
  void set(std::string v);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  mutable std::mutex mutex_;
  std::string value_;
};

}  // namespace ztr

// Defines a host flag at namespace scope: ZTR_FLAG(bool, autoplay, false, "...")
// gives the object FLAG_autoplay.
#define ZTR_FLAG(type, name, def, help) ::ztr::HostFlag<type> FLAG_##name(#name, def, help)
