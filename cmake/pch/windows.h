// Precompiled for the Windows build: the standard headers most files include,
// and fmt and spdlog, which that build takes in their header-only modes.
#pragma once
#include "cmake/pch/common.h"
#include <fmt/format.h>
#include <spdlog/spdlog.h>
