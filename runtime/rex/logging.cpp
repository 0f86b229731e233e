/*
 * Sends the lines of all categories through one shared distributing sink, to which the console,
 * the log file and test captures are attached and detached at run time. A line passes from its
 * category's logger to that sink and on to whatever is attached, each output applying its own
 * level. The state's mutex guards the logger map and the console and file slots, while the
 * distributing sink has its own lock and is used without the state's. A background thread flushes
 * periodically once a file has been opened, until file logging is stopped.
 */
#include "runtime/rex/logging.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/chrono.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace rex {
namespace {

// Level, time, thread, source file:line and function, then the message.
constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] [%t] [%*:%# %!] %v";

// The source file as the repository names it ("game/src/settings.cpp"):
// a build folder inside the tree compiles it as "../../game/src/...".
class SourceFileFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    // Messages logged without a source location have a null file name and print nothing here.
    std::string_view file = msg.source.filename ? msg.source.filename : "";
    while (file.substr(0, 3) == "../" || file.substr(0, 2) == "./") file.remove_prefix(file.find('/') + 1);
    dest.append(file.data(), file.data() + file.size());
  }
  // spdlog clones a formatter together with its custom flags, so the flag must be able to copy
  // itself.
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<SourceFileFlag>(); }
};

std::unique_ptr<spdlog::formatter> MakeFormatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // The flag is registered before the pattern is set, because setting the pattern compiles it and
  // looks up '*' then.
  formatter->add_flag<SourceFileFlag>('*').set_pattern(kPattern);
  return formatter;
}

// `mutex` covers the members down to `flusher`; `flusher_mutex` covers only the stop flag, so the
// flusher never needs `mutex`.
struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  std::shared_ptr<spdlog::sinks::sink> console;
  std::shared_ptr<spdlog::sinks::sink> file;
  std::filesystem::path file_path;
  // Flushes the sinks once a second while a log file is open, so that a
  // process ended from outside leaves its log behind.
  std::thread flusher;
  std::mutex flusher_mutex;
  std::condition_variable flusher_wake;
  bool flusher_stop = false;
};

constexpr auto kFlushInterval = std::chrono::seconds(1);

// Never destroyed: modules may log from static destructors.
LogState& state() {
  static LogState* s = new LogState();
  return *s;
}

// The lock is dropped during the flush so that slow output does not hold up a stop request. A stop
// that interrupts the wait still gets one last flush before the loop ends.
void FlusherLoop(LogState* s) {
  std::unique_lock lock(s->flusher_mutex);
  while (!s->flusher_stop) {
    s->flusher_wake.wait_for(lock, kFlushInterval, [s] { return s->flusher_stop; });
    lock.unlock();
    s->sinks->flush();
    lock.lock();
  }
}

// Called with s.mutex held.
void StartFlusherLocked(LogState& s) {
  // Opening another log file keeps the running thread, which flushes whatever sinks are attached.
  if (s.flusher.joinable()) return;
  {
    std::lock_guard lock(s.flusher_mutex);
    // An earlier stop left the flag set, and a new thread would end at once if it stayed so.
    s.flusher_stop = false;
  }
  try {
    s.flusher = std::thread(&FlusherLoop, &s);
  } catch (const std::system_error&) {
    // Warnings and errors still flush as they are logged.
  }
}

// The thread is moved out under the lock but joined without it, so logging calls that need the
// state are not blocked meanwhile. A second call finds nothing to join.
void StopFlusher(LogState& s) {
  std::thread flusher;
  {
    std::lock_guard lock(s.mutex);
    flusher = std::move(s.flusher);
  }
  if (!flusher.joinable()) return;
  {
    std::lock_guard lock(s.flusher_mutex);
    // Set under the flusher's mutex so that the wake-up cannot fall between its test of the flag
    // and its sleep.
    s.flusher_stop = true;
  }
  s.flusher_wake.notify_all();
  flusher.join();
}

}  // namespace

void RegisterLogCategory(std::string_view category) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // An existing logger is kept, since pointers to it may already have been given out.
  if (s.loggers.find(category) != s.loggers.end()) return;
  auto logger = std::make_shared<spdlog::logger>(std::string(category), s.sinks);
  // The logger lets everything through and leaves filtering to the sinks, so a capture sees debug
  // lines that the console hides.
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::warn);
  s.loggers.emplace(std::string(category), std::move(logger));
}

spdlog::logger* GetLoggerRaw(std::string_view category) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.loggers.find(category);
  // The raw pointer stays valid after the lock is released: loggers are never removed from the map
  // and the state is never destroyed.
  return it == s.loggers.end() ? nullptr : it->second.get();
}

void StartEarlyLogging() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.console) return;
  s.console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  s.console->set_formatter(MakeFormatter());
  s.console->set_level(spdlog::level::info);
  s.sinks->add_sink(s.console);
}

bool StartLogging(const LogConfig& config, std::string* error) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.console) s.console->set_level(config.console_level);
  // A repeated call replaces the previous file, so lines are not written to two files.
  if (s.file) {
    s.sinks->remove_sink(s.file);
    s.file.reset();
  }
  std::error_code ec;
  // The error code is not examined: if the folder cannot be made, opening the file below throws
  // and reports the failure.
  std::filesystem::create_directories(config.folder, ec);
  std::time_t now = std::time(nullptr);
  std::string name = fmt::format("{}_{:%Y%m%d_%H%M%S}.log", config.file_prefix.empty() ? "log" : config.file_prefix,
                                 fmt::localtime(now));
  std::filesystem::path path = config.folder / name;
  try {
    // False means append: a restart within the same second gets the same name and adds to that
    // file.
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false);
    file->set_formatter(MakeFormatter());
    file->set_level(config.file_level);
    s.file = file;
    s.file_path = path;
    s.sinks->add_sink(file);
    StartFlusherLocked(s);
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
  // Done before taking the mutex, which StopFlusher locks itself.
  StopFlusher(s);
  std::lock_guard lock(s.mutex);
  if (!s.file) return;
  s.file->flush();
  s.sinks->remove_sink(s.file);
  s.file.reset();
  s.file_path.clear();
}

// base_sink holds mutex_ while it calls sink_it_, so that method must not lock it again, whereas
// Snapshot and Clear have to.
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
  // The message holds views that are valid only during the call, so its texts are copied.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines.push_back({msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                     msg.source.filename ? msg.source.filename : "", msg.source.line,
                     msg.source.funcname ? msg.source.funcname : "",
                     std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}
};

// Attached to the shared sink, so it also hears categories registered later.
LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  sink_->set_level(spdlog::level::trace);
  state().sinks->add_sink(sink_);
}

LogCapture::~LogCapture() { state().sinks->remove_sink(sink_); }

std::vector<LoggedLine> LogCapture::lines() const { return sink_->Snapshot(); }

bool LogCapture::Contains(std::string_view text) const {
  // Searches a copy, so logging threads are not held up by the search.
  for (const LoggedLine& l : sink_->Snapshot()) {
    if (l.message.find(text) != std::string::npos) return true;
  }
  return false;
}

void LogCapture::Clear() { sink_->Clear(); }

}  // namespace rex
