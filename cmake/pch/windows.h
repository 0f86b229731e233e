// Precompiled for the Windows build: the standard headers most files include,
// and fmt and spdlog in their compiled modes (zt_win_fmt_spdlog holds their
// code).
#pragma once
#include "cmake/pch/common.h"

// fmt's formatting core is built once, in zt_win_fmt_spdlog, not in every
// object that logs or formats.
extern template void fmt::detail::vformat_to<char>(fmt::detail::buffer<char>&, fmt::string_view,
                                                   fmt::basic_format_args<fmt::format_context>,
                                                   fmt::detail::locale_ref);
