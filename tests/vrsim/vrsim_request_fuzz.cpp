// Feeds arbitrary bytes to vrsim's request decoder, as a client could. The input is a sequence of
// packets, each a 16-bit length and its bytes; an import gets a real memfd descriptor. The runtime
// has a state page, published after every packet as the server does. Checks that nothing crashes,
// reads out of bounds or leaks a descriptor into the runtime's lifetime.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "publish.h"
#include "requests.h"
#include "wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vrsim;
  static int image = [] {
    int fd = memfd_create("fuzz", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, 64 * 64 * 4) != 0) return -1;
    return fd;
  }();
  static int pageFd = -1;
  static StatePage* page = createStatePage(pageFd);
  Runtime rt;
  initRuntime(rt, defaultWorld(), monoNs());
  rt.page = page;
  rt.pageFd = pageFd;
  Client c;
  c.id = 1;
  rt.clients[1] = c;
  Client& client = rt.clients[1];
  size_t pos = 0;
  while (pos + 2 <= size) {
    size_t len = static_cast<size_t>(data[pos]) | static_cast<size_t>(data[pos + 1]) << 8;
    pos += 2;
    if (len > size - pos) len = size - pos;
    int fd = len >= 4 && data[pos] == OpImport && image >= 0 ? dup(image) : -1;
    std::vector<OutPacket> replies;
    bool ok = handleRequest(rt, client, data + pos, len, fd, monoNs(), replies);
    publishState(rt);
    for (OutPacket& p : replies)
      if (p.fd >= 0) close(p.fd);
    pos += len;
    if (!ok || rt.stopRequested) break;
  }
  dropClient(rt, 1);
  return 0;
}
