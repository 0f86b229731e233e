#pragma once
// Logging over spdlog: one logger per category, all writing to the same
// sinks (the console from the start, a file once the log folder is known).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace rex {

struct LogConfig {
  std::filesystem::path folder;  // where the log file is written
  std::string file_prefix;       // the file is <prefix>_<local time>.log
  spdlog::level::level_enum file_level = spdlog::level::debug;
  spdlog::level::level_enum console_level = spdlog::level::info;
};

void RegisterLogCategory(std::string_view category);
// The category's logger, or null when the category was never registered.
spdlog::logger* GetLoggerRaw(std::string_view category);

// Console logging, before the log folder is known. Idempotent.
void StartEarlyLogging();
// Adds the log file. On failure returns false with the reason; console
// logging goes on.
bool StartLogging(const LogConfig& config, std::string* error);
std::filesystem::path CurrentLogFile();
void FlushLogs();
// Closes the log file (logging continues to the console).
void StopFileLogging();

// Records every line logged while it exists; for tests.
struct LoggedLine {
  spdlog::level::level_enum level;
  std::string logger;
  std::string file;
  int line;
  std::string function;
  std::string message;
};
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<LoggedLine> lines() const;
  // True when some message contains `text`.
  bool Contains(std::string_view text) const;
  void Clear();

  struct Sink;

 private:
  std::shared_ptr<Sink> sink_;
};

}  // namespace rex

// Logs with the caller's source file, line and function.
#define REX_LOG(category, level, ...)                                          \
  do {                                                                         \
    if (::spdlog::logger* rex_log_ = ::rex::GetLoggerRaw(category)) {          \
      rex_log_->log(::spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, \
                    level, __VA_ARGS__);                                       \
    }                                                                          \
  } while (0)

// The "core" category every host module logs through.
#define REX_CORE_DEBUG(...) REX_LOG("core", ::spdlog::level::debug, __VA_ARGS__)
#define REX_CORE_INFO(...) REX_LOG("core", ::spdlog::level::info, __VA_ARGS__)
#define REX_CORE_WARN(...) REX_LOG("core", ::spdlog::level::warn, __VA_ARGS__)
#define REX_CORE_ERROR(...) REX_LOG("core", ::spdlog::level::err, __VA_ARGS__)
#define REX_CORE_CRITICAL(...) REX_LOG("core", ::spdlog::level::critical, __VA_ARGS__)
