// Precompiled for every library of more than one source file: the standard
// headers that most files include, and fmt and spdlog where the library links
// them. Project headers stay out, so that a change to one rebuilds only the
// files that include it.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
// Set by the spdlog package's target, so present exactly where it is linked.
#ifdef SPDLOG_COMPILED_LIB
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#endif
