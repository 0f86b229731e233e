#pragma once
// Player profiles: up to eight local profiles in profiles.ini, of which one
// is Player 1 and at most one other Player 2, signed into the runtime's
// first two user slots; Player 1's controller handed to the runtime's
// player order; and the profile commands of the in-game settings page.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ztr {

inline constexpr size_t kMaxProfiles = 8;

struct ProfileRecord {
  uint64_t xuid = 0;
  std::string gamertag;
  bool operator==(const ProfileRecord&) const = default;
};

// <user folder>/zantorra/profiles.ini
std::filesystem::path ProfilesFilePath();

// Plugs the profile commands into the settings command router, reads
// profiles.ini, settles Player 1 and Player 2, writes the settled file back
// and logs the result. Once at start.
void LoadProfiles();
// Signs the players in and applies Player 1's controller; not announced.
void ApplyProfileSignIns();

// Characters below 32 become spaces, then leading and trailing spaces go,
// then the text is cut to 15 characters. Characters from 127 up stay.
std::string CleanGamertag(std::string_view text);

// The gamertag of the profile with that xuid, or empty text. Takes the
// profiles mutex (callers may hold the leaderboards mutex, never the
// reverse).
std::string ProfileGamertag(uint64_t xuid);

// Announces a sign-in change to the game: 10 (with the signed-in mask) or
// 14 (with 1); 0 announces nothing.
void BroadcastSignInChange(uint32_t notification);

// The settings page's profile items: profile_p1, profile_p2, controller_p1
// and every "action:" item.
bool IsProfileItem(std::string_view item);
// The "ztvx." commands about those items; the answer text.
std::string ProfilesCommand(std::string_view command, std::string_view item, std::string_view value);

// The state as it stands, for tests and logs.
struct ProfilesSnapshot {
  std::vector<ProfileRecord> profiles;
  uint64_t player1 = 0;
  uint64_t player2 = 0;
  std::string player1_controller;
};
ProfilesSnapshot CurrentProfiles();

namespace internal {
// The state as at process start; for tests.
void ResetProfilesState();
}  // namespace internal

}  // namespace ztr
