/*
 * Ties each typed flag object to the runtime's flag registry: the constructor registers the name,
 * the default as text and callbacks that go through get and set. Those callbacks capture this, so
 * the object must stay where it was built, and the destructor unregisters the name before the
 * storage goes. Numbers and booleans sit in atomics, while the string is guarded by a mutex.
 */
#include "game/src/host_flags.h"

#include "runtime/rex/cvar.h"

namespace ztr {

// Letter case and spaces count: "True" and " 1" both read as false.
bool ParseHostBool(std::string_view text) { return text == "1" || text == "true" || text == "yes"; }

HostFlag<bool>::HostFlag(const char* name, bool def, const char* help) : name_(name), value_(def) {
  rex::cvar::RegisterFlag({name, rex::cvar::FlagKind::kBoolean, kHostFlagCategory, help, def ? "true" : "false",
                           [this] { return std::string(get() ? "true" : "false"); },
                           [this](std::string_view t) {
                             set(ParseHostBool(t));
                             return true;
                           },
                           nullptr});
}
HostFlag<bool>::~HostFlag() { rex::cvar::UnregisterFlag(name_); }

HostFlag<int32_t>::HostFlag(const char* name, int32_t def, const char* help) : name_(name), value_(def) {
  rex::cvar::RegisterFlag({name, rex::cvar::FlagKind::kInt32, kHostFlagCategory, help, std::to_string(def),
                           [this] { return std::to_string(get()); },
                           [this](std::string_view t) {
                             std::optional<int32_t> v = rex::cvar::ParseInt32(t);
                             // Text that does not parse leaves the old value in place and is
                             // reported as refused.
                             if (v) set(*v);
                             return v.has_value();
                           },
                           nullptr});
}
HostFlag<int32_t>::~HostFlag() { rex::cvar::UnregisterFlag(name_); }

HostFlag<double>::HostFlag(const char* name, double def, const char* help) : name_(name), value_(def) {
  rex::cvar::RegisterFlag({name, rex::cvar::FlagKind::kDouble, kHostFlagCategory, help, rex::cvar::FormatDouble(def),
                           [this] { return rex::cvar::FormatDouble(get()); },
                           [this](std::string_view t) {
                             std::optional<double> v = rex::cvar::ParseDouble(t);
                             if (v) set(*v);
                             return v.has_value();
                           },
                           nullptr});
}
HostFlag<double>::~HostFlag() { rex::cvar::UnregisterFlag(name_); }

// Both the member and the registered default are built from def, so it must not be null.
HostFlag<std::string>::HostFlag(const char* name, const char* def, const char* help) : name_(name), value_(def) {
  rex::cvar::RegisterFlag({name, rex::cvar::FlagKind::kString, kHostFlagCategory, help, def, [this] { return get(); },
                           [this](std::string_view t) {
                             set(std::string(t));
                             return true;
                           },
                           nullptr});
}
HostFlag<std::string>::~HostFlag() { rex::cvar::UnregisterFlag(name_); }

std::string HostFlag<std::string>::get() const {
  // The copy is made under the lock, so a caller never holds a reference to text that another
  // thread is replacing.
  std::lock_guard lock(mutex_);
  return value_;
}

void HostFlag<std::string>::set(std::string v) {
  std::lock_guard lock(mutex_);
  value_ = std::move(v);
}

}  // namespace ztr
