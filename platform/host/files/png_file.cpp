/*
 * Encodes pixels as an RGB PNG through libpng, one row at a time. write_png only writes to a FILE,
 * while the save_png functions add the handling of the output: the one taking a path opens an
 * OutputFile and passes it to the other, which commits it on success and discards it on failure.
 * libpng's errors come back by longjmp, with their text left in a string.
 */
#include "platform/host/files/png_file.h"

#include <png.h>

#include <vector>

#include "platform/host/files/output_file.h"

namespace outward::host {

namespace {

// libpng's own messages would go to standard error; the caller says what failed.
void on_error(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  // libpng requires that an error handler does not return; this jumps to the setjmp in write_png.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

bool write_png(std::FILE* out, const std::uint32_t* pixels, int width, int height,
               std::string& error) {
  std::string reason;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, on_error, on_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // info is null if either allocation failed, and png_destroy_write_struct accepts a null png, so
  // one test covers both.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory writing a PNG";
    return false;
  }
  // Made before setjmp, so a jump back skips no destructor and the row is freed on return.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write the PNG: " + reason;
    return false;
  }
  png_init_io(png, out);
  // Pictures of a few colours with long runs: fast filters compress them well.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* p = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      // The casts keep the low eight bits and alpha is dropped: 0xff123456 becomes 12 34 56.
      row[3 * static_cast<std::size_t>(x)] = static_cast<png_byte>(p[x] >> 16);
      row[3 * static_cast<std::size_t>(x) + 1] = static_cast<png_byte>(p[x] >> 8);
      row[3 * static_cast<std::size_t>(x) + 2] = static_cast<png_byte>(p[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool save_png(OutputFile& file, const std::uint32_t* pixels, int width, int height,
              std::string& error) {
  if (!write_png(file.file(), pixels, width, height, error)) {
    // A failed write says more than libpng's "Write Error".
    if (file.write_errno() != 0) error = cause_of(file.write_errno());
    file.discard();
    return false;
  }
  return file.commit(error);
}

}  // namespace outward::host

namespace outward::host {

bool save_png(const std::string& path, const std::uint32_t* pixels, int width, int height,
              std::string& error) {
  OutputFile file;
  // file must be open before the other save_png uses its FILE, which the order of && ensures.
  return file.open(path, error) && save_png(file, pixels, width, height, error);
}

}  // namespace outward::host
