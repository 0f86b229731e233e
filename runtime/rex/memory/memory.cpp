/*
 * Backs the 32-bit console address space with one host reservation and keeps a bitmap, committed_,
 * of the pages in use. Commit and Decommit change host protection and bitmap together under
 * commit_mutex_, while address checks read the bitmap without the lock. Byte, text and atomic
 * accesses go through Translate, which falls back to TranslateChecked when its inline test fails,
 * so a bad range becomes an exception before the host touches it. The heaps are built on top and
 * call back into Commit and Decommit for their pages.
 */
#include "runtime/rex/memory/memory.h"

#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "runtime/rex/memory/heap.h"

namespace rex {
namespace {

constexpr uint64_t kGuestSpace = 1ull << 32;
constexpr uint32_t kPages = static_cast<uint32_t>(kGuestSpace / layout::kPageSize);

// 64-bit, because the top console page lands past 4 GiB: 0xFFFFF000 maps to offset 0x100000000.
// This is why the reservation has one page more than the console space.
uint64_t HostOffset(uint32_t address) {
  return uint64_t(address) + (address >= layout::kHighRegion ? layout::kPageSize : 0);
}

// The host pages backing the console pages [first, last].
bool ProtectRange(uint8_t* base, uint32_t first_page, uint32_t last_page, bool commit) {
  uint8_t* start = base + HostOffset(first_page * layout::kPageSize);
  size_t length = size_t(last_page - first_page + 1) * layout::kPageSize;
#ifdef _WIN32
  if (commit) return VirtualAlloc(start, length, MEM_COMMIT, PAGE_READWRITE) != nullptr;
  // Decommitting drops the contents, so a page that is committed again later reads as zero.
  return VirtualFree(start, length, MEM_DECOMMIT) != 0;
#else
  if (commit) return mprotect(start, length, PROT_READ | PROT_WRITE) == 0;
  // Drop the contents, then make the pages inaccessible again.
  madvise(start, length, MADV_DONTNEED);
  return mprotect(start, length, PROT_NONE) == 0;
#endif
}

}  // namespace

Memory::Memory() {
  reservation_size_ = kGuestSpace + layout::kPageSize;
#ifdef _WIN32
  void* p = VirtualAlloc(nullptr, reservation_size_, MEM_RESERVE, PAGE_NOACCESS);
  if (p == nullptr) throw std::runtime_error("cannot reserve 4 GiB of address space for console memory");
#else
  // PROT_NONE keeps every page inaccessible until Commit opens it, and MAP_NORESERVE asks the host
  // not to set swap space aside for the full 4 GiB.
  void* p = mmap(nullptr, reservation_size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("cannot reserve 4 GiB of address space for console memory");
#endif
  reservation_ = static_cast<uint8_t*>(p);
  base_ = reservation_;
  // The array starts zeroed, so no page counts as committed. It must exist before an allocator
  // asks for pages.
  committed_ = std::make_unique<std::atomic<uint64_t>[]>(kPages / 64);
  heap_ = std::make_unique<GuestHeap>(*this, layout::kHeapBase, layout::kHeapSize);
  physical_ = std::make_unique<PhysicalHeap>(*this, layout::kPhysicalBase, layout::kPhysicalSize);
  stacks_ = std::make_unique<StackAllocator>(*this, layout::kStackBase, layout::kStackSize);
}

Memory::~Memory() {
  // The allocators hold a reference to this Memory, so they go before the reservation does.
  heap_.reset();
  physical_.reset();
  stacks_.reset();
#ifdef _WIN32
  VirtualFree(reservation_, 0, MEM_RELEASE);
#else
  munmap(reservation_, reservation_size_);
#endif
}

bool Memory::Commit(uint32_t address, uint32_t size) {
  // Returns early because the last-page formula below subtracts 1 from the end and would wrap for
  // address 0 with size 0.
  if (size == 0) return true;
  if (uint64_t(address) + size > kGuestSpace) return false;
  uint32_t first = address / layout::kPageSize;
  // The last page comes from the last byte, not the end: address 0x1FFF with size 2 covers pages 1
  // and 2.
  uint32_t last = uint32_t((uint64_t(address) + size - 1) / layout::kPageSize);
  std::lock_guard lock(commit_mutex_);
  // Commit the runs of pages that are not committed yet (committed pages
  // keep their contents).
  uint32_t page = first;
  while (page <= last) {
    if (PageCommitted(page)) {
      ++page;
      continue;
    }
    uint32_t run_end = page;
    while (run_end < last && !PageCommitted(run_end + 1)) ++run_end;
    // Access is opened before the bits are set, so a thread that sees a bit can use the page. On
    // failure, runs committed earlier in this call stay committed. With pages 4 to 8 wanted and 6
    // present, the runs are 4-5 and 7-8.
    if (!ProtectRange(base_, page, run_end, true)) return false;
    for (uint32_t p = page; p <= run_end; ++p) {
      committed_[p >> 6].fetch_or(uint64_t(1) << (p & 63), std::memory_order_release);
    }
    if (run_end == last) break;
    page = run_end + 1;
  }
  return true;
}

void Memory::Decommit(uint32_t address, uint32_t size) {
  if (size == 0 || uint64_t(address) + size > kGuestSpace) return;
  uint32_t first = address / layout::kPageSize;
  uint32_t last = uint32_t((uint64_t(address) + size - 1) / layout::kPageSize);
  std::lock_guard lock(commit_mutex_);
  // The bits go first, so that new checks fail before the pages become inaccessible. Host pointers
  // obtained earlier must no longer be used, and a page only partly in the range is dropped whole.
  for (uint32_t p = first; p <= last; ++p) {
    committed_[p >> 6].fetch_and(~(uint64_t(1) << (p & 63)), std::memory_order_release);
  }
  ProtectRange(base_, first, last, false);
}

bool Memory::IsCommitted(uint32_t address, uint32_t size) const {
  if (size == 0) size = 1;
  if (uint64_t(address) + size > kGuestSpace) return false;
  uint32_t first = address / layout::kPageSize;
  uint32_t last = uint32_t((uint64_t(address) + size - 1) / layout::kPageSize);
  // A word of the page map at a time, the first and last masked to the
  // range's pages.
  const uint32_t first_word = first >> 6, last_word = last >> 6;
  for (uint32_t w = first_word; w <= last_word; ++w) {
    uint64_t pages = ~uint64_t(0);
    // For pages 62 to 65, word 0 is masked to its top two bits here and word 1 to its lowest two
    // below.
    if (w == first_word) pages &= ~uint64_t(0) << (first & 63);
    if (w == last_word) pages &= ~uint64_t(0) >> (63 - (last & 63));
    if ((committed_[w].load(std::memory_order_acquire) & pages) != pages) return false;
  }
  return true;
}

uint8_t* Memory::TranslateChecked(uint32_t address, uint32_t size) const {
  uint64_t end = uint64_t(address) + (size == 0 ? 1 : size);
  if (end > kGuestSpace) throw GuestAccessError(address, size, "the range passes the end of the address space");
  // The two sides lie 4 KiB apart in host memory, so one pointer can't cover both: of 4 bytes at
  // 0xDFFFFFFE, the last two would be elsewhere.
  if (address < layout::kHighRegion && end > layout::kHighRegion) {
    throw GuestAccessError(address, size, "the range crosses 0xE0000000");
  }
  if (!IsCommitted(address, size)) throw GuestAccessError(address, size, "the memory is not committed");
  return base_ + HostOffset(address);
}

uint32_t Memory::GuestAddress(const void* host) const {
  auto p = static_cast<const uint8_t*>(host);
  if (p < base_ || p >= base_ + reservation_size_) {
    throw GuestError("a host pointer outside console memory has no console address");
  }
  uint64_t offset = uint64_t(p - base_);
  // Undoes HostOffset: offset 0xE0001000 is console address 0xE0000000 again. The page of offsets
  // just below it belongs to no console address.
  if (offset >= layout::kHighRegion + uint64_t(layout::kPageSize)) return uint32_t(offset - layout::kPageSize);
  if (offset >= layout::kHighRegion) throw GuestError("a host pointer into the gap below 0xE0000000+4 KiB");
  return uint32_t(offset);
}

void Memory::ThrowMisaligned(uint32_t address, uint32_t size) const {
  throw GuestAccessError(address, size, "the record is not aligned");
}

void Memory::ReadBytes(uint32_t address, void* out, uint32_t size) const {
  // A zero size skips Translate, which would check one byte and throw on a bad address.
  if (size != 0) std::memcpy(out, Translate(address, size), size);
}

void Memory::WriteBytes(uint32_t address, const void* data, uint32_t size) const {
  if (size != 0) std::memcpy(Translate(address, size), data, size);
}

void Memory::Fill(uint32_t address, uint8_t value, uint32_t size) const {
  if (size != 0) std::memset(Translate(address, size), value, size);
}

std::string Memory::ReadCString(uint32_t address, uint32_t max_length) const {
  std::string text;
  // Page by page, so that a text ending just before uncommitted memory reads.
  uint32_t a = address;
  while (text.size() < max_length) {
    // From page offset 0xFF0 the first step reads at most 16 bytes. The next page is translated
    // only if no terminator was found, and throws if it isn't committed.
    uint32_t in_page = layout::kPageSize - (a % layout::kPageSize);
    uint32_t n = std::min<uint32_t>(in_page, max_length - uint32_t(text.size()));
    const char* p = reinterpret_cast<const char*>(Translate(a, n));
    const void* nul = std::memchr(p, 0, n);
    if (nul != nullptr) {
      text.append(p, static_cast<const char*>(nul) - p);
      return text;
    }
    text.append(p, n);
    a += n;
  }
  return text;
}

void Memory::WriteCString(uint32_t address, std::string_view text) const {
  // The whole range, terminator included, is checked before the first byte is written, so a bad
  // range leaves memory unchanged.
  uint8_t* p = Translate(address, uint32_t(text.size()) + 1);
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
}

std::atomic_ref<uint32_t> Memory::AtomicWord(uint32_t address) const {
  // std::atomic_ref needs the alignment, and an aligned word can't straddle a page or the
  // 0xE0000000 boundary.
  if (address % 4 != 0) throw GuestAccessError(address, 4, "an atomic word must be 4-byte aligned");
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(Translate(address, 4)));
}

uint32_t Memory::AtomicLoad32(uint32_t address) const {
  return byte_swap(AtomicWord(address).load(std::memory_order_acquire));
}

void Memory::AtomicStore32(uint32_t address, uint32_t value) const {
  // The release store pairs with the acquire in AtomicLoad32: a thread that loads this value also
  // sees what was written before it.
  AtomicWord(address).store(byte_swap(value), std::memory_order_release);
}

uint32_t Memory::AtomicExchange32(uint32_t address, uint32_t value) const {
  return byte_swap(AtomicWord(address).exchange(byte_swap(value), std::memory_order_acq_rel));
}

bool Memory::AtomicCompareExchange32(uint32_t address, uint32_t& expected, uint32_t desired) const {
  uint32_t raw = byte_swap(expected);
  bool ok = AtomicWord(address).compare_exchange_strong(raw, byte_swap(desired), std::memory_order_acq_rel);
  // On failure raw holds the word's current value, which AtomicUpdate32 uses to retry without
  // another load.
  if (!ok) expected = byte_swap(raw);
  return ok;
}

uint32_t Memory::AtomicAdd32(uint32_t address, uint32_t delta) const {
  // Goes through the compare-exchange loop because the sum must be formed on the host value:
  // carries would run the wrong way in the swapped word. The sum wraps at 32 bits, so a delta of
  // 0xFFFFFFFF subtracts 1.
  return AtomicUpdate32(address, [delta](uint32_t v) { return v + delta; });
}

}  // namespace rex
