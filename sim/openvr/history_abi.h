// What the runtime module's tables for older OpenVR releases share: a value of an older header's
// type handed to the current header's method (or back). The generator forwards a method only when
// both headers lay its types out alike, so the conversion keeps every bit.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

namespace vrsim {

template <class To, class From>
To abiCast(From value) {
  if constexpr (std::is_same_v<To, From>) {
    return value;
  } else if constexpr (std::is_enum_v<To> || std::is_enum_v<From>) {
    return static_cast<To>(value);
  } else if constexpr (std::is_pointer_v<To>) {
    return reinterpret_cast<To>(value);
  } else {
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From>);
    return std::bit_cast<To>(value);
  }
}

inline bool sameVersion(const char* asked, const char* version) {
  return asked && std::strcmp(asked, version) == 0;
}

}  // namespace vrsim
