#pragma once
// The image addresses the release data supplies (release/image_addresses.txt,
// release/README.md) for registry roles whose places are not known to this
// repository. A registry value without an address takes its place here when
// the list gives one: on a player's own copy its text or number is then read
// where the image holds it, in place of the registry's chosen value.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zt::guest::image::release {

// One supplied row: the registry role, its console address, and the bytes
// at the address (0: the registry's own count).
struct SuppliedAddress {
  std::string_view role;
  uint32_t address;
  uint32_t size;
};

}  // namespace zt::guest::image::release

// Generated at configure time (cmake/release_data.cmake).
#include "release/image_addresses.h"

namespace zt::guest::image::release {

// The row of `rows` that names `role`, or nullptr.
constexpr const SuppliedAddress* Find(std::span<const SuppliedAddress> rows, std::string_view role) {
  for (const SuppliedAddress& row : rows) {
    if (row.role == role) return &row;
  }
  return nullptr;
}

// A registry value's address: its own where it has one, else the one `rows`
// supply for its role, else 0 (the chosen value stands).
constexpr uint32_t PlaceOf(std::string_view role, uint32_t address,
                           std::span<const SuppliedAddress> rows = kSuppliedAddresses) {
  if (address != 0) return address;
  const SuppliedAddress* row = Find(rows, role);
  return row != nullptr ? row->address : 0;
}

// Its byte count: a supplied row's own where it gives one.
constexpr uint32_t SizeOf(std::string_view role, uint32_t address, uint32_t size,
                          std::span<const SuppliedAddress> rows = kSuppliedAddresses) {
  if (address != 0) return size;
  const SuppliedAddress* row = Find(rows, role);
  return row != nullptr && row->size != 0 ? row->size : size;
}

}  // namespace zt::guest::image::release
