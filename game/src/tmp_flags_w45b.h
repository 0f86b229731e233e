/*
 * Two flag types that enter themselves in the flag registry when built and leave it when
 * destroyed. The value is an atomic, so it can be read while another thread sets it through the
 * registry. The registered callbacks hold `this`, so a flag has to stay at its address for as long
 * as it is registered.
 */
#pragma once
// Stand-in flags until the shared flag helper lands.
#include <atomic>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "runtime/rex/cvar.h"

namespace ztr::tmpflags {

struct BoolFlag {
  BoolFlag(const char* name, bool def, const char* help) : name_(name), value_(def) {
    rex::cvar::FlagEntry e;
    e.name = name;
    e.kind = rex::cvar::FlagKind::kBoolean;
    e.category = "ZTR";
    e.help = help;
    e.default_text = def ? "true" : "false";
    e.get = [this] { return std::string(value_.load() ? "true" : "false"); };
    e.set = [this](std::string_view t) {
      value_ = t == "1" || t == "true" || t == "yes";
      return true;
    };
    rex::cvar::RegisterFlag(std::move(e));
  }
  ~BoolFlag() { rex::cvar::UnregisterFlag(name_); }
  bool get() const { return value_.load(); }
  const char* name_;
  std::atomic<bool> value_;
};

struct DoubleFlag {
  DoubleFlag(const char* name, double def, const char* help) : name_(name), value_(def) {
    rex::cvar::FlagEntry e;
    e.name = name;
    e.kind = rex::cvar::FlagKind::kDouble;
    e.category = "ZTR";
    e.help = help;
    e.default_text = fmt::format("{:f}", def);
    e.get = [this] { return fmt::format("{:f}", value_.load()); };
    e.set = [this](std::string_view t) {
      std::string s(t);
      char* end = nullptr;
      double v = std::strtod(s.c_str(), &end);
      // The whole text must be a number: "0.5x" leaves the end pointer at the x and is refused,
      // and the old value stays.
      if (s.empty() || end != s.c_str() + s.size()) return false;
      value_ = v;
      return true;
    };
    rex::cvar::RegisterFlag(std::move(e));
  }
  ~DoubleFlag() { rex::cvar::UnregisterFlag(name_); }
  double get() const { return value_.load(); }
  const char* name_;
  std::atomic<double> value_;
};

}  // namespace ztr::tmpflags
