// Whether a directory the daemons keep their files in may be trusted: another user who owns it,
// or who may write in it, can replace the specs and status files there, plant links under the
// names the daemons create, and take their locks.
#pragma once

#include <string>

namespace tzo {

// "" when `dir` is a directory owned by this process's user or by root and writable by neither
// its group nor others; else why not, as one phrase (e.g. "/dev/shm/tzo is owned by uid 1001, not
// by this user (uid 1000) or root"). A missing directory is "" (nothing to trust yet).
std::string distrustedDir(const std::string& dir);

// The same for every directory from the daemons' shared-memory directory (paths.h) down to the
// directory of `path`, when `path` lies under it; "" for any other path.
std::string distrustedShmPath(const std::string& path);

}  // namespace tzo
