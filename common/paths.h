// Path helpers for the daemon's files: directory part and directory creation.
#pragma once

#include <sys/types.h>

#include <string>

namespace tzo {

// Everything before the last "/"; "." without a "/"; "/" when the only "/" is the first byte.
std::string dirname(const std::string& path);

// Creates every directory along path (mode 0755, or `mode` for a private one), ignoring errors:
// existing ones are the norm, and keep their mode.
void mkdirs(const std::string& path, mode_t mode = 0755);

// The daemons' own directory in shared memory: their specs, status files, locks and gizmod's video.
inline constexpr const char kShmDir[] = "/dev/shm/tzo";

// Directories a daemon makes for what only its user may see (vitrd's room map): listed by no one else.
inline constexpr mode_t kPrivateDirMode = 0700;

}  // namespace tzo
