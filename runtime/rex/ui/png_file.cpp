/*
 * Checks the pixel buffer against the stated size, streams it row by row through libpng into a
 * temporary file beside the target, and renames that over the target only once writing, flushing
 * and closing have all succeeded.
 */
#include "runtime/rex/ui/png_file.h"

#include <png.h>

#include <cstdio>
#include <system_error>

#include <fmt/format.h>

namespace rex::ui {
namespace fs = std::filesystem;

bool WritePngFile(const fs::path& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // A 2 x 2 picture needs exactly 16 bytes; the match keeps the row loop from reading past the
  // buffer.
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) {
    return fail(fmt::format("no picture to write ({} x {}, {} bytes)", width, height, rgba.size()));
  }
  fs::path temporary = path;
  temporary += ".tmp";
  std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
  if (!file) return fail("cannot create " + temporary.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  // libpng reports an error by jumping back to this setjmp, which then returns non-zero: the block
  // is skipped, `written` stays false and the clean-up below still runs.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
      png_write_row(png, const_cast<png_bytep>(rgba.data() + size_t(row) * size_t(width) * 4));
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Buffered bytes may reach the disk only here, so a full disk can show up as late as this.
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  std::error_code ec;
  if (!written || !flushed || !closed) {
    fs::remove(temporary, ec);
    return fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return fail("cannot replace " + path.string() + ": " + ec.message());
  }
  return true;
}

}  // namespace rex::ui
