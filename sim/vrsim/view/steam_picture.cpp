/*
 * Reads a scene's PNG into RGBA bytes. The file size is capped before loading and the header's
 * dimensions are checked before decoding, so neither a huge file nor a small one that unpacks to a
 * huge picture is expanded.
 */
#include "steam_picture.h"

#include <cstdlib>
#include <cstring>

#include "image_read.h"
#include "outside_file.h"

using namespace tzo;

namespace vrsim {

constexpr size_t kMaxPictureBytes = 64u << 20;
constexpr int kMaxPictureSide = 8192;

bool readSteamPicture(const std::string& path, std::vector<uint8_t>& rgba, int& w, int& h,
                      std::string& error) {
  OutsideFile file;
  if (readOutsideFile(path, kMaxPictureBytes, file) != OutsideRead::Read) {
    error = file.error;
    return false;
  }
  int channels = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.bytes.data());
  if (!stbi_info_from_memory(bytes, static_cast<int>(file.bytes.size()), &w, &h, &channels) || w < 1 ||
      h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) {
    error = "not a PNG of at most " + std::to_string(kMaxPictureSide) + " pixels a side";
    return false;
  }
  // The final 4 forces four channels whatever the file holds, which is what makes the w * h * 4
  // bytes copied below right.
  unsigned char* px = stbi_load_from_memory(bytes, static_cast<int>(file.bytes.size()), &w, &h, &channels, 4);
  if (!px) {
    error = std::string("cannot decode it: ") + stbi_failure_reason();
    return false;
  }
  rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return true;
}

}  // namespace vrsim
