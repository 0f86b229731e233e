/*
 * Keeps a process-wide table of named flags and moves text into and out of them. The command line,
 * environment and configuration readers each split their input into name and text and pass it to
 * SetFlagFromSource, which weighs the source against the one that last set the flag, then calls
 * the entry's set function and change action. The typed flags own their values and register
 * functions that parse into and format out of that storage, so the table holds no values itself.
 * Table access goes through one recursive mutex. Setting a typed flag directly bypasses the table:
 * its recorded source stays as it was and no change action runs.
 */
#include "runtime/rex/cvar.h"
#include "runtime/rex/cvar_detach.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include <fmt/format.h>

namespace rex::cvar {
namespace {

struct Registered {
  FlagEntry entry;
  int source = kSourceDefault;
};

// The transparent comparison lets a string_view be looked up without building a string. The map's
// order is also the name order of ListFlags and the help text.
struct Registry {
  std::recursive_mutex mutex;  // change actions may read other flags
  std::map<std::string, Registered, std::less<>> flags;
};

// Built on first use and never destroyed, so that flags registered or
// unregistered during static initialisation and exit always find it.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

// A source set by the program ranks above all others; the rest rank by their own number, so
// command line (3) beats environment (2), which beats the configuration file (1).
int Rank(int source) { return source == kSourceProgram ? 100 : source; }

// Carriage return counts as blank because configuration files are read in binary mode, where a
// CRLF line keeps its CR. The result views the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<bool> ParseBool(std::string_view text) {
  std::string t = Lower(Trim(text));
  if (t == "1" || t == "true" || t == "yes" || t == "on") return true;
  if (t == "0" || t == "false" || t == "no" || t == "off") return false;
  return std::nullopt;
}

// Accepts decimal text only, and all of it must be used: "12" gives 12, while "12px", "0x10", an
// empty text and a number beyond 32 bits give nullopt.
std::optional<int32_t> ParseInt32(std::string_view text) {
  text = Trim(text);
  // from_chars takes a minus sign but no plus sign, so a leading plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseDouble(std::string_view text) {
  // strtod needs a terminated string, which a string_view does not promise, so the text is copied.
  std::string t(Trim(text));
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(t.c_str(), &end);
  // strtod also reads "inf" and "nan", which the finite test refuses; ERANGE refuses numbers too
  // large for a double. errno is cleared beforehand because strtod leaves it alone on success.
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FormatDouble(double v) { return fmt::format("{:.6f}", v); }

void RegisterFlag(FlagEntry entry) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::string name = entry.name;
  // Registering a name again replaces the earlier entry and puts its source back to default. The
  // name was copied out first because the entry is moved from here.
  r.flags.insert_or_assign(std::move(name), Registered{std::move(entry), kSourceDefault});
}

void UnregisterFlag(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it != r.flags.end()) r.flags.erase(it);
}

// The registry stays locked through the entry's set function and its change action. Both may call
// back into this module on the same thread, while other threads wait until they finish.
SetResult SetFlagFromSource(std::string_view name, std::string_view text, int source) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it == r.flags.end()) return SetResult::kUnknown;
  Registered& flag = it->second;
  // Equal ranks pass, so of two settings from one source the later wins. For example, a flag set
  // by the environment (2) refuses the configuration file (1) but takes the command line (3); once
  // the program has set it (100), just the program can change it.
  if (source != kSourceProgram && Rank(flag.source) > Rank(source)) return SetResult::kOutranked;
  if (!flag.entry.set || !flag.entry.set(text)) return SetResult::kRefused;
  // Recorded only after the text was accepted, so a refused value leaves the old source in force.
  // The change action comes last and therefore sees the new value and source.
  flag.source = source;
  if (flag.entry.on_change) flag.entry.on_change();
  return SetResult::kOk;
}

bool SetFlagByName(std::string_view name, std::string_view text) {
  return SetFlagFromSource(name, text, kSourceProgram) == SetResult::kOk;
}

std::string GetFlagByName(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it == r.flags.end() || !it->second.entry.get) return {};
  return it->second.entry.get();
}

int GetFlagSource(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  return it == r.flags.end() ? -1 : it->second.source;
}

// An unknown flag has source -1 and so answers false, as does one still at its default.
bool HasNonDefaultValue(std::string_view name) {
  int source = GetFlagSource(name);
  return source > kSourceDefault;
}

bool FlagExists(std::string_view name) { return GetFlagSource(name) >= 0; }

// Values are read through each entry's get function under the lock, and the result is a copy that
// stays valid when flags are later unregistered.
std::vector<FlagInfo> ListFlags() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<FlagInfo> out;
  for (const auto& [name, flag] : r.flags) {
    const FlagEntry& e = flag.entry;
    out.push_back({name, e.kind, e.category, e.help, e.default_text, e.get ? e.get() : std::string(), flag.source});
  }
  return out;
}

namespace {
// An outranked value yields an empty text: losing to a higher source is normal and not reported by
// the callers.
std::string Problem(SetResult result, std::string_view name, std::string_view text, std::string_view where) {
  switch (result) {
    case SetResult::kUnknown:
      return fmt::format("{}: unknown flag '{}'", where, name);
    case SetResult::kRefused:
      return fmt::format("{}: flag '{}' refused the value '{}'", where, name, text);
    default:
      return {};
  }
}
}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineResult result;
  for (const std::string& arg : args) {
    size_t eq = arg.find('=');
    // A flag needs the two dashes, a name and an equals sign. "--vsync=off" splits at index 7 into
    // "vsync" and "off"; "--vsync" and "--=off" go to the rest unchanged. The first equals sign
    // splits, so a value may hold more of them.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0 || eq == std::string::npos || eq == 2) {
      result.rest.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2, eq - 2);
    std::string text = arg.substr(eq + 1);
    SetResult r = SetFlagFromSource(name, text, kSourceCommandLine);
    if (r == SetResult::kUnknown) result.problems.push_back(Problem(r, name, text, "command line"));
    if (r == SetResult::kRefused) result.refused.push_back(Problem(r, name, text, "command line"));
  }
  return result;
}

std::vector<std::string> ApplyEnvironment() {
  // Names are copied first so that the loop below does not walk the map while set functions and
  // change actions run, as these could register or remove flags.
  std::vector<std::string> names;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [name, flag] : r.flags) names.push_back(name);
  }
  std::vector<std::string> problems;
  for (const std::string& name : names) {
    // The flag "vsync" is looked up as REX_VSYNC. A variable that is set but empty is still passed
    // on, and the flag decides whether to accept it.
    std::string var = "REX_";
    for (char c : name) var += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* value = std::getenv(var.c_str());
    if (value == nullptr) continue;
    SetResult r = SetFlagFromSource(name, value, kSourceEnvironment);
    if (r == SetResult::kRefused) problems.push_back(Problem(r, name, value, "environment " + var));
  }
  return problems;
}

namespace {
// One TOML value as flag text; nullopt when the value is malformed.
std::optional<std::string> TomlValueText(std::string_view v) {
  v = Trim(v);
  if (v.empty()) return std::nullopt;
  char quote = v.front();
  if (quote == '"' || quote == '\'') {
    std::string out;
    size_t i = 1;
    // Double quotes allow four escapes and any other makes the value malformed; single quotes keep
    // backslashes as they are. A # inside quotes belongs to the value, so "a#b" followed by # note
    // gives a#b.
    for (; i < v.size() && v[i] != quote; ++i) {
      char c = v[i];
      if (quote == '"' && c == '\\' && i + 1 < v.size()) {
        char n = v[++i];
        switch (n) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          default: return std::nullopt;
        }
      } else {
        out += c;
      }
    }
    if (i >= v.size()) return std::nullopt;  // no closing quote
    std::string_view after = Trim(v.substr(i + 1));
    if (!after.empty() && after.front() != '#') return std::nullopt;
    return out;
  }
  // Unquoted text ends at the first #: 60 # note gives 60, and a value that is only a comment is
  // malformed.
  size_t hash = v.find('#');
  if (hash != std::string_view::npos) v = Trim(v.substr(0, hash));
  if (v.empty()) return std::nullopt;
  return std::string(v);
}
}  // namespace

std::vector<std::string> LoadConfigFile(const std::string& path) {
  std::vector<std::string> problems;
  std::ifstream in(path, std::ios::binary);
  if (!in) return problems;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string_view l = Trim(line);
    // A UTF-8 byte order mark would otherwise become part of the first flag's name.
    if (number == 1 && l.substr(0, 3) == "\xEF\xBB\xBF") l = Trim(l.substr(3));
    // Section lines are skipped without being remembered, so a flag has the same plain name under
    // every section.
    if (l.empty() || l.front() == '#' || l.front() == '[') continue;
    size_t eq = l.find('=');
    std::string where = fmt::format("{} line {}", path, number);
    if (eq == std::string_view::npos) {
      problems.push_back(where + ": expected name = value");
      continue;
    }
    std::string name(Trim(l.substr(0, eq)));
    auto text = TomlValueText(l.substr(eq + 1));
    if (name.empty() || !text) {
      problems.push_back(where + ": malformed value");
      continue;
    }
    SetResult r = SetFlagFromSource(name, *text, kSourceConfigFile);
    // Bad lines are collected and reading goes on, so one mistake does not stop later settings. An
    // outranked value is left out of the problems.
    if (r == SetResult::kUnknown || r == SetResult::kRefused) problems.push_back(Problem(r, name, *text, where));
  }
  return problems;
}

namespace {
const char* KindName(FlagKind kind) {
  switch (kind) {
    case FlagKind::kBoolean: return "boolean";
    case FlagKind::kInt32: return "integer";
    case FlagKind::kDouble: return "number";
    case FlagKind::kString: return "text";
  }
  return "text";
}
}  // namespace

std::string FlagHelpText() {
  std::string out;
  for (const FlagInfo& f : ListFlags()) {
    // A boolean flag in category GPU prints as --vsync=<boolean> (default "true", GPU), with its
    // help on the next line; the comma is dropped when there is no category.
    out += fmt::format("  --{}=<{}>  (default \"{}\"{}{})\n      {}\n", f.name, KindName(f.kind), f.default_text,
                       f.category.empty() ? "" : ", ", f.category, f.help);
  }
  return out;
}

void internal::ResetSource(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it == r.flags.end()) return;
  // Goes straight to the entry's set function, past the precedence check, and does not run the
  // change action.
  if (it->second.entry.set) it->second.entry.set(it->second.entry.default_text);
  it->second.source = kSourceDefault;
}

internal::DetachedFlag::DetachedFlag(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it == r.flags.end()) return;
  // The whole entry moves here with its functions and source, so lookups by this name find nothing
  // until the destructor. For an unknown name entry_ stays empty and the destructor does nothing.
  entry_ = std::move(it->second.entry);
  source_ = it->second.source;
  r.flags.erase(it);
}

internal::DetachedFlag::~DetachedFlag() {
  if (!entry_) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::string name = entry_->name;
  // Replaces any flag registered under the same name in the meantime.
  r.flags.insert_or_assign(std::move(name), Registered{std::move(*entry_), source_});
}

// Typed flags.

Flag<bool>::Flag(const char* name, bool def, const char* category, const char* help) : name_(name), value_(def) {
  // The registered functions hold this object's address, so the flag must stay where it was built
  // until its destructor unregisters it.
  RegisterFlag({name, FlagKind::kBoolean, category, help, def ? "true" : "false",
                [this] { return std::string(get() ? "true" : "false"); },
                [this](std::string_view t) {
                  auto v = ParseBool(t);
                  // Stored only when the text parses, which keeps the value unchanged after a
                  // refusal.
                  if (v) set(*v);
                  return v.has_value();
                },
                nullptr});
}
Flag<bool>::~Flag() { UnregisterFlag(name_); }

Flag<int32_t>::Flag(const char* name, int32_t def, const char* category, const char* help)
    : name_(name), value_(def) {
  RegisterFlag({name, FlagKind::kInt32, category, help, std::to_string(def), [this] { return std::to_string(get()); },
                [this](std::string_view t) {
                  auto v = ParseInt32(t);
                  if (v) set(*v);
                  return v.has_value();
                },
                nullptr});
}
Flag<int32_t>::~Flag() { UnregisterFlag(name_); }

Flag<double>::Flag(const char* name, double def, const char* category, const char* help)
    : name_(name), value_(def) {
  RegisterFlag({name, FlagKind::kDouble, category, help, FormatDouble(def), [this] { return FormatDouble(get()); },
                [this](std::string_view t) {
                  auto v = ParseDouble(t);
                  if (v) set(*v);
                  return v.has_value();
                },
                nullptr});
}
Flag<double>::~Flag() { UnregisterFlag(name_); }

Flag<std::string>::Flag(const char* name, const char* def, const char* category, const char* help,
                        std::function<bool(std::string_view)> accepts)
    : name_(name), value_(def) {
  RegisterFlag({name, FlagKind::kString, category, help, def, [this] { return get(); },
                [this, accepts = std::move(accepts)](std::string_view t) {
                  // Runs before set takes mutex_, so the check may itself read this flag's value.
                  if (accepts && !accepts(t)) return false;
                  set(std::string(t));
                  return true;
                },
                nullptr});
}
Flag<std::string>::~Flag() { UnregisterFlag(name_); }

std::string Flag<std::string>::get() const {
  // A string cannot be read atomically like the other types, so a lock guards it and callers get a
  // copy.
  std::lock_guard lock(mutex_);
  return value_;
}
void Flag<std::string>::set(std::string v) {
  std::lock_guard lock(mutex_);
  value_ = std::move(v);
}

}  // namespace rex::cvar
