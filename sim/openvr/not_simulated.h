// What the runtime hears about calls it cannot answer as asked: each line once per connection, in
// vrsim's log (on standard error while no runtime is connected).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace vrsim {

// A method of a served interface that vrsim does not simulate, named "Interface::Method".
void notSimulated(const char* method);
// An interface version asked for that this library does not serve.
void noteRefusedVersion(const char* version);
// Any other line for vrsim's log, sent the first time it is noted on this connection.
void noteOnce(const std::string& line);
// A new connection: every line may be sent once more.
void forgetNotes();

// The outputs of a method that is not simulated, zeroed before it returns its error, so that an
// application that ignores the error reads zeros rather than what its memory held: one value ...
template <class T>
void zeroOutput(T* p) {
  if constexpr (!std::is_void_v<T>) {
    if (p) *p = T{};
  }
}

// ... or a buffer the caller sized, in elements of T or in bytes.
template <class T>
void zeroOutput(T* p, uint64_t size, bool inBytes) {
  if (!p || size == 0) return;
  if constexpr (std::is_void_v<T>) {
    std::memset(p, 0, size);
  } else {
    std::memset(static_cast<void*>(p), 0, inBytes ? size : size * sizeof(T));
  }
}

}  // namespace vrsim
