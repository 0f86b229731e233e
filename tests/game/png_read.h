#pragma once
// A PNG file read whole as 8-bit RGBA, top row first.
#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zt::testing {

struct PngImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::array<uint8_t, 4> At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// False with libpng's reason in `error` when the file cannot be read.
inline bool ReadPng(const std::filesystem::path& file, PngImage* out, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.string().c_str())) {
    *error = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
    *error = image.message;
    return false;
  }
  out->width = image.width;
  out->height = image.height;
  return true;
}

}  // namespace zt::testing
