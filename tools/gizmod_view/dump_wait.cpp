#include "dump_wait.h"

#include <sys/stat.h>
#include <time.h>

#include <chrono>

#include "outside_file.h"

namespace tzo::gizmod {

namespace {

// The file's identity, or a zero one when there is none: each dump is renamed over the last, so a
// new dump is a new identity.
FileIdentity identityOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? fileIdentity(st) : FileIdentity{};
}

bool exists(const FileIdentity& id) { return id.ino != 0; }

// The description is written after the image: one older than its image belongs to the dump before.
bool whole(const FileIdentity& image, const FileIdentity& description) {
  return exists(image) && exists(description) &&
         (description.mtimeSec > image.mtimeSec ||
          (description.mtimeSec == image.mtimeSec && description.mtimeNsec >= image.mtimeNsec));
}

}  // namespace

bool awaitFreshDump(const std::string& request, const std::string& image, const std::string& description,
                    int waitMs, std::string& error) {
  const bool requested = exists(identityOf(request));
  const FileIdentity oldImage = identityOf(image), oldDescription = identityOf(description);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const FileIdentity img = identityOf(image), desc = identityOf(description);
    const bool fresh =
        !requested || (!exists(identityOf(request)) && !(img == oldImage) && !(desc == oldDescription));
    if (fresh && whole(img, desc)) return true;
    if (std::chrono::steady_clock::now() >= deadline) break;
    timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  error =
      requested
          ? "no dump came for the request " + request + " within " + std::to_string(waitMs) +
                " ms (gizmod dumps only a frame it draws: is the device open and the dashboard shown?)"
          : "no whole dump at " + image + " and " + description + " within " + std::to_string(waitMs) + " ms";
  return false;
}

}  // namespace tzo::gizmod
