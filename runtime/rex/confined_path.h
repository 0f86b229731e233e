#pragma once
// The one rule that confines a console path to the host folder of its root
// ("game:" and mounted content roots alike). A path is refused when a part
// is "." or "..", holds a drive or stream name (":"), a character a host
// file name cannot hold, ends in a dot or a blank, or is a device name, and
// when a link inside the folder leads out of it. Parts are separated by
// "\" or "/" (empty parts are skipped) and matched without regard to case,
// as on the console.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rex {

// The host path that `relative` (the path after "root:") names under
// `root_folder`. The file need not exist, but the folder it would be in must
// lie inside the root. nullopt, with the reason in `error`, when refused.
std::optional<std::filesystem::path> ResolveConfinedPath(const std::filesystem::path& root_folder,
                                                         std::string_view relative, std::string* error = nullptr);

}  // namespace rex
