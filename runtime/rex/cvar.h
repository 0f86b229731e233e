#pragma once
// Runtime flags: named, typed settings registered by every module at static
// initialisation and set from the command line (--name=value), the
// environment (REX_<NAME>), the runtime configuration file and the program.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rex::cvar {

enum class FlagKind { kBoolean, kInt32, kDouble, kString };

// Where a flag's current value came from. Later entries of this list do not
// outrank earlier ones by number: see SetFlagFromSource for precedence.
enum FlagSource : int {
  kSourceDefault = 0,
  kSourceConfigFile = 1,
  kSourceEnvironment = 2,
  kSourceCommandLine = 3,
  kSourceProgram = 4,  // set through SetFlagByName
};

struct FlagEntry {
  std::string name;
  FlagKind kind = FlagKind::kString;
  std::string category;
  std::string help;
  std::string default_text;
  // The current value as text.
  std::function<std::string()> get;
  // Takes a new value from text; false when the text is refused (the value
  // is then unchanged).
  std::function<bool(std::string_view)> set;
  // Runs after every accepted change.
  std::function<void()> on_change;
};

struct FlagInfo {
  std::string name;
  FlagKind kind;
  std::string category;
  std::string help;
  std::string default_text;
  std::string value;
  int source;
};

void RegisterFlag(FlagEntry entry);
void UnregisterFlag(std::string_view name);

// True when the flag exists and accepted the text (source: program).
bool SetFlagByName(std::string_view name, std::string_view text);
// The current value as text; empty for an unknown flag.
std::string GetFlagByName(std::string_view name);
// The flag's source (kSourceCommandLine = 3 for the command line); -1 when
// the flag is unknown.
int GetFlagSource(std::string_view name);
// True once the flag has been given anywhere but its default (command line,
// environment, configuration file or the program).
bool HasNonDefaultValue(std::string_view name);
bool FlagExists(std::string_view name);
std::vector<FlagInfo> ListFlags();

// Sets a flag from a source. Command line outranks environment, which
// outranks the configuration file, which outranks the default; a value from
// a lower source never replaces one from a higher source, and the program's
// own sets always apply. Returns false (with a reason) when the flag is
// unknown, the text is refused, or a higher source holds the value.
enum class SetResult { kOk, kUnknown, kRefused, kOutranked };
SetResult SetFlagFromSource(std::string_view name, std::string_view text, int source);

// Takes every --name=value argument into the flags (source: command line).
// Arguments that are not flags are returned in `rest` in order; unknown
// flags are returned in `problems` and values a flag refused in `refused`,
// each as a message naming the flag and the value.
struct CommandLineResult {
  std::vector<std::string> rest;
  std::vector<std::string> problems;
  std::vector<std::string> refused;
};
CommandLineResult ParseCommandLine(const std::vector<std::string>& args);

// Takes REX_<NAME> variables for every registered flag (source: environment).
std::vector<std::string> ApplyEnvironment();

// Reads a TOML-style configuration file: [section] lines, `name = value`
// lines with quoted strings, numbers and booleans, and # comments. Missing
// file: no problems. Returns the problems found, each naming its line.
std::vector<std::string> LoadConfigFile(const std::string& path);

// Every registered flag with its kind, default and help text, one flag per
// line in name order, for --help.
std::string FlagHelpText();

namespace internal {
// Puts a flag back to its default value and source; for tests.
void ResetSource(std::string_view name);
}  // namespace internal

// Typed flags with storage, registered on construction. Thread-safe.
template <typename T>
class Flag;

template <>
class Flag<bool> {
 public:
  Flag(const char* name, bool def, const char* category, const char* help);
  ~Flag();
  bool get() const { return value_.load(); }
  operator bool() const { return get(); }
  void set(bool v) { value_.store(v); }

 private:
  std::string name_;
  std::atomic<bool> value_;
};

template <>
class Flag<int32_t> {
 public:
  Flag(const char* name, int32_t def, const char* category, const char* help);
  ~Flag();
  int32_t get() const { return value_.load(); }
  operator int32_t() const { return get(); }
  void set(int32_t v) { value_.store(v); }

 private:
  std::string name_;
  std::atomic<int32_t> value_;
};

template <>
class Flag<double> {
 public:
  Flag(const char* name, double def, const char* category, const char* help);
  ~Flag();
  double get() const { return value_.load(); }
  operator double() const { return get(); }
  void set(double v) { value_.store(v); }

 private:
  std::string name_;
  std::atomic<double> value_;
};

template <>
class Flag<std::string> {
 public:
  // `accepts`, when given, refuses the texts it answers false for.
  Flag(const char* name, const char* def, const char* category, const char* help,
       std::function<bool(std::string_view)> accepts = nullptr);
  ~Flag();
  std::string get() const;
  void set(std::string v);

 private:
  std::string name_;
  mutable std::mutex mutex_;
  std::string value_;
};

// Text forms shared by the typed flags and by modules with their own entries.
std::optional<bool> ParseBool(std::string_view text);
std::optional<int32_t> ParseInt32(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
std::string FormatDouble(double v);  // six decimals

}  // namespace rex::cvar

// Defines a typed flag at namespace scope: REX_FLAG(bool, vsync, true, "GPU", "...")
#define REX_FLAG(type, name, def, category, help) \
  ::rex::cvar::Flag<type> FLAG_##name(#name, def, category, help)
#define REX_DECLARE_FLAG(type, name) extern ::rex::cvar::Flag<type> FLAG_##name
