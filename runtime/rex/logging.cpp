#include "runtime/rex/logging.h"

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>

#include <fmt/chrono.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace rex {
namespace {

// Level, time, thread, source file:line and function, then the message.
constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] [%t] [%g:%# %!] %v";

struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  std::shared_ptr<spdlog::sinks::sink> console;
  std::shared_ptr<spdlog::sinks::sink> file;
  std::filesystem::path file_path;
};

// Never destroyed: modules may log from static destructors.
LogState& state() {
  static LogState* s = new LogState();
  return *s;
}

}  // namespace

void RegisterLogCategory(std::string_view category) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.loggers.find(category) != s.loggers.end()) return;
  auto logger = std::make_shared<spdlog::logger>(std::string(category), s.sinks);
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::warn);
  s.loggers.emplace(std::string(category), std::move(logger));
}

spdlog::logger* GetLoggerRaw(std::string_view category) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.loggers.find(category);
  return it == s.loggers.end() ? nullptr : it->second.get();
}

void StartEarlyLogging() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.console) return;
  s.console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  s.console->set_pattern(kPattern);
  s.console->set_level(spdlog::level::info);
  s.sinks->add_sink(s.console);
}

bool StartLogging(const LogConfig& config, std::string* error) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.console) s.console->set_level(config.console_level);
  if (s.file) {
    s.sinks->remove_sink(s.file);
    s.file.reset();
  }
  std::error_code ec;
  std::filesystem::create_directories(config.folder, ec);
  std::time_t now = std::time(nullptr);
  std::string name = fmt::format("{}_{:%Y%m%d_%H%M%S}.log", config.file_prefix.empty() ? "log" : config.file_prefix,
                                 fmt::localtime(now));
  std::filesystem::path path = config.folder / name;
  try {
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false);
    file->set_pattern(kPattern);
    file->set_level(config.file_level);
    s.file = file;
    s.file_path = path;
    s.sinks->add_sink(file);
  } catch (const spdlog::spdlog_ex& e) {
    if (error) *error = e.what();
    s.file_path.clear();
    return false;
  }
  return true;
}

std::filesystem::path CurrentLogFile() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.file_path;
}

void FlushLogs() { state().sinks->flush(); }

void StopFileLogging() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.file) return;
  s.file->flush();
  s.sinks->remove_sink(s.file);
  s.file.reset();
  s.file_path.clear();
}

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
  std::vector<LoggedLine> lines;
  std::vector<LoggedLine> Snapshot() {
    std::lock_guard lock(mutex_);
    return lines;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines.push_back({msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                     msg.source.filename ? msg.source.filename : "", msg.source.line,
                     msg.source.funcname ? msg.source.funcname : "",
                     std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  sink_->set_level(spdlog::level::trace);
  state().sinks->add_sink(sink_);
}

LogCapture::~LogCapture() { state().sinks->remove_sink(sink_); }

std::vector<LoggedLine> LogCapture::lines() const { return sink_->Snapshot(); }

bool LogCapture::Contains(std::string_view text) const {
  for (const LoggedLine& l : sink_->Snapshot()) {
    if (l.message.find(text) != std::string::npos) return true;
  }
  return false;
}

void LogCapture::Clear() { sink_->Clear(); }

}  // namespace rex
