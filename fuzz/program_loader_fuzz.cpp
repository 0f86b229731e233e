// Feeds arbitrary bytes to the program file loader's parser (header, basic
// decompression, PE section table): it must refuse or give an image whose
// sections lie inside it, never fault or read past the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runtime/rex/loader/program_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rex::loader::ProgramImage image;
  std::string error;
  if (!rex::loader::ParseProgramFile(data, size, &image, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const rex::loader::ProgramModule& m = image.module;
  if (image.bytes.size() > m.image_size) std::abort();
  for (const rex::loader::ImageSection& s : m.sections) {
    if (s.range.address < m.base || uint64_t{s.range.address} + s.range.size > uint64_t{m.base} + m.image_size) {
      std::abort();
    }
  }
  return 0;
}
