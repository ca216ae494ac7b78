/*
 * Moves RGBA pixels to and from PNG files through libpng's simplified API, which reports failure
 * by return value and leaves the reason in image.message. That message has to be copied out before
 * the image goes out of scope.
 */
#include "platform/resources/IconPng.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

status_t WriteIconPng(const IconImage& icon, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why, status_t status) {
    if (error != nullptr) *error = why;
    return status;
  };
  // A Side() of 0 means that no image was set, so this returns before an existing file at path is
  // truncated.
  if (icon.Side() == 0) return fail("no image", B_NO_INIT);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return fail(std::strerror(errno), B_FROM_POSIX_ERROR(errno));

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(icon.Side());
  image.height = static_cast<png_uint_32>(icon.Side());
  image.format = PNG_FORMAT_RGBA;
  const int written = png_image_write_to_stdio(&image, file, 0, icon.Rgba().data(), 0, nullptr);
  // Closing flushes buffered bytes and can fail even when the write succeeded, so both results
  // count. The file is closed before the test so that it is closed on either path.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::string why = written ? "cannot finish writing the file" : image.message;
    png_image_free(&image);
    std::remove(path.c_str());
    return fail(why, B_IO_ERROR);
  }
  return B_OK;
}

status_t ReadPngRgba(const std::string& path, std::vector<uint8>* rgba, uint32* width, uint32* height,
                     std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error != nullptr) *error = image.message;
    png_image_free(&image);
    return B_BAD_DATA;
  }
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE depends on the format as well as the dimensions, so the format must be set
  // first; a 16 x 16 image needs 16 * 16 * 4 = 1024 bytes.
  rgba->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    if (error != nullptr) *error = image.message;
    png_image_free(&image);
    return B_BAD_DATA;
  }
  *width = image.width;
  *height = image.height;
  return B_OK;
}
