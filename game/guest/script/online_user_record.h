#pragma once
// A console user's sign-in record as the online layer keeps it; the game
// object holds four of them, one per console user.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"

namespace zt::guest::script {

struct OnlineUserRecord {
  rex::be<uint64_t> xuid;          // +0: 0 when nobody is signed in
  rex::be<uint16_t> name[16];      // +8: 16-bit text, at most 15 characters and a terminator
  rex::be<uint16_t> flagsA;        // +40: privilege bits 0x8000..0x0800
  rex::be<uint16_t> friendsOnly;   // +42
  rex::be<uint16_t> flagsB;        // +44: privilege bits 0x8000..0x2000
  uint8_t pad46[2];
  rex::be<uint64_t> signInSerial;  // +48
  rex::be<uint32_t> state;         // +56: 0 signed out, 1 locally, 2 online, 3 guest
  uint8_t userIndex;               // +60
  uint8_t pad61[3];
};
static_assert(sizeof(OnlineUserRecord) == 64);
static_assert(offsetof(OnlineUserRecord, name) == 8);
static_assert(offsetof(OnlineUserRecord, flagsA) == 40);
static_assert(offsetof(OnlineUserRecord, signInSerial) == 48);
static_assert(offsetof(OnlineUserRecord, state) == 56);
static_assert(offsetof(OnlineUserRecord, userIndex) == 60);

inline constexpr uint16_t kFlagsAFieldBits = 0xF800;  // bits 11 to 15
inline constexpr uint16_t kFlagsBFieldBits = 0xE000;  // bits 13 to 15

}  // namespace zt::guest::script
