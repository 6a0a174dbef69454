// Decoding and answering the packets that applications (through the client library) and
// `vrsim ctl` send. Everything a peer sends is checked here: the lengths of the packet and of each
// field, the handles, the numbers and the descriptor that may come with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime.h"

namespace vrsim {

// Answers one packet of client `c`. `fd` is a descriptor received with it (or -1); this function
// owns it. Replies are appended to `replies`. False when the packet breaks the protocol (short,
// overlong, an unknown operation, a request before the hello): the caller then drops the client.
bool handleRequest(Runtime& rt, Client& c, const uint8_t* data, size_t size, int fd, uint64_t nowNs,
                   std::vector<OutPacket>& replies);

}  // namespace vrsim
