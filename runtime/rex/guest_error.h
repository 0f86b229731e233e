#pragma once
// A fault of the guest side that the host reports instead of crashing: a bad
// console address, a call to an address with no function, a stack overflow,
// a kernel call on a bad handle. Thrown where it is found and caught at the
// top of the guest thread, which reports it and ends that thread.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace rex {

class GuestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A host access to console memory that is not committed or not valid.
class GuestAccessError : public GuestError {
 public:
  GuestAccessError(uint32_t address, uint32_t size, const char* what);
  uint32_t address() const { return address_; }
  uint32_t size() const { return size_; }

 private:
  uint32_t address_;
  uint32_t size_;
};

// Writes a reported guest error to the runtime's log ("core").
void ReportGuestError(const std::string& where, const std::exception& error);

}  // namespace rex
