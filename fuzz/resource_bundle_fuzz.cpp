// Fuzzes the resource bundle loader: any bytes as a bundle file. A load
// either succeeds with every record's name inside the header block, or
// fails with the bundle empty; release frees everything the load made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/guest_console.h"
#include "game/guest/render/packed_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  using zt::guest::render::PackedResource;
  console.WriteFile("fuzz.xpr", std::string_view(reinterpret_cast<const char*>(data), size));
  const uint64_t blocks = m.heap().live_blocks();
  const uint32_t bundle = m.heap().Allocate(sizeof(PackedResource));
  const uint32_t path = console.Text("game:\\fuzz.xpr");
  zt::guest::render::PackedResourceConstruct(ctx, bundle);
  const uint32_t result = zt::guest::render::PackedResourceLoad(ctx, bundle, path);
  const PackedResource* b = m.View<PackedResource>(bundle);
  if (result != 0) {
    if (b->headerBlock != 0 || b->dataBlock != 0 || b->recordCount != 0) std::abort();
  } else {
    const uint32_t start = b->headerBlock, end = start + b->headerSize;
    for (uint32_t i = 0; i < b->recordCount; ++i) {
      const auto* r = m.View<zt::guest::render::BundleRecord>(b->records + 16 * i);
      if (r->name < start || r->name >= end) std::abort();
      (void)zt::guest::render::PackedResourceFind(ctx, bundle, r->name);
    }
  }
  zt::guest::render::PackedResourceRelease(ctx, bundle);
  m.heap().Free(path);
  m.heap().Free(bundle);
  if (m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
