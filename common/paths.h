// Path helpers for the daemon's files: directory part and directory creation.
#pragma once

#include <string>

// Everything before the last "/"; "." without a "/"; "/" when the only "/" is the first byte.
std::string dirname(const std::string& path);

// Creates every directory along path (mode 0755), ignoring errors: existing ones are the norm.
void mkdirs(const std::string& path);

// The daemons' own directory in shared memory: their specs, status files, locks and gizmod's video.
inline constexpr const char kShmDir[] = "/dev/shm/tzo";
