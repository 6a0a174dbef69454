// Reading a file that another process controls (a spec, the room map, calibration, a scene): the
// path may name a FIFO, a device or a file far larger than any document, and may be swapped between
// two calls. The file is opened without blocking (a FIFO's open returns at once) and everything
// is decided on that one descriptor: its type and size from one fstat, which also gives the
// identity the caller keeps. Only a regular file within the caller's cap is read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tzo {

// What tells one version of a file from another: a replaced file has a new inode, a rewritten one a
// new size or modification time.
struct FileIdentity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  int64_t size = 0;
  int64_t mtimeSec = 0;
  int64_t mtimeNsec = 0;

  bool operator==(const FileIdentity&) const = default;
};

enum class OutsideRead : int32_t {
  Read,       // `bytes` hold the whole file, `id` its identity
  Unchanged,  // the identity equals the one the caller knows: nothing was read
  Missing,    // the path could not be opened (`error`: the system's reason)
  Refused,    // not a regular file, larger than the cap, or a failed read (`error` says which)
};

struct OutsideFile {
  std::string bytes;
  FileIdentity id;  // set whenever the file was opened (Read, Unchanged, and Refused after open)
  bool opened = false;
  std::string error;  // one phrase for Missing and Refused, e.g. "is a FIFO, not a regular file"
};

// Opens `path` read-only with O_NONBLOCK | O_CLOEXEC | O_NOCTTY and checks the descriptor: a
// regular file of at most `cap` bytes. Returns the descriptor (blocking mode restored; the caller
// closes it) or -1 with `out.error` set. `out.id` and `out.opened` are filled as above.
int openOutsideFile(const std::string& path, size_t cap, OutsideFile& out);

// openOutsideFile, then the whole file into `out.bytes` (never more than `cap` bytes, even when the
// file grows while it is read). With `known`, a regular file whose identity equals it is neither
// read nor opened: one stat of the path decides, so an idle poll costs one system call.
OutsideRead readOutsideFile(const std::string& path, size_t cap, OutsideFile& out,
                            const FileIdentity* known = nullptr);

// What kind of file a mode names, for messages: "a FIFO", "a character device", "a directory", ...
const char* fileTypeName(mode_t mode);

// Reads up to `n` more bytes from `fd`'s current offset, appending them to `out` (fewer only at the
// end of the file). False with the system's reason in `error` when a read fails.
bool readUpTo(int fd, size_t n, std::string& out, std::string& error);

// The identity of an fstat result.
FileIdentity fileIdentity(const struct stat& st);

}  // namespace tzo
