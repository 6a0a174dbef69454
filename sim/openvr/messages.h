// The request and reply records of every operation in wire_ops.h, with their encoders and
// decoders: FindRequest / FindReply, encode(Writer&, const FindRequest&), decode(Reader&,
// FindRequest&) and so on. A request record names its operation (kOp) and its reply (Reply).
// A decoder fails (false) on a short or overlong packet, an overlong string or an oversized list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wire.h"

namespace vrsim {

// OpenVR's row-major 3 x 4 matrix.
using Mat34 = std::array<float, 12>;
using Vec3 = std::array<float, 3>;
using EventData = std::array<uint8_t, 48>;

// Strings inside a list are at most this long.
constexpr size_t kMaxListString = 4096;

inline void put(Writer& w, uint8_t v) { w.u8(v); }
inline void put(Writer& w, uint32_t v) { w.u32(v); }
inline void put(Writer& w, int32_t v) { w.i32(v); }
inline void put(Writer& w, uint64_t v) { w.u64(v); }
inline void put(Writer& w, float v) { w.f32(v); }
inline void put(Writer& w, const std::string& s) { w.str(s); }
template <size_t N>
void put(Writer& w, const std::array<float, N>& a) {
  for (float v : a) w.f32(v);
}
template <size_t N>
void put(Writer& w, const std::array<uint8_t, N>& a) {
  w.raw(a.data(), N);
}
template <class T>
void putList(Writer& w, const std::vector<T>& list) {
  w.u32(static_cast<uint32_t>(list.size()));
  for (const T& e : list) put(w, e);
}

inline void get(Reader& r, uint8_t& v) { v = r.u8(); }
inline void get(Reader& r, uint32_t& v) { v = r.u32(); }
inline void get(Reader& r, int32_t& v) { v = r.i32(); }
inline void get(Reader& r, uint64_t& v) { v = r.u64(); }
inline void get(Reader& r, float& v) { v = r.f32(); }
inline void get(Reader& r, std::string& s) { s = r.str(kMaxListString); }
template <size_t N>
void get(Reader& r, std::array<float, N>& a) {
  for (float& v : a) v = r.f32();
}
template <size_t N>
void get(Reader& r, std::array<uint8_t, N>& a) {
  r.raw(a.data(), N);
}
template <class T>
void getList(Reader& r, std::vector<T>& list, uint32_t max) {
  uint32_t n = r.u32();
  if (!r.ok || n > max) {
    r.ok = false;
    return;
  }
  list.resize(n);
  for (T& e : list) get(r, e);
}

// The records.
#define F(type, name) type name{};
#define S(name, max) std::string name;
#define L(type, name, max) std::vector<type> name;
#define R(name, fields) \
  struct name {         \
    fields              \
  };
VRSIM_RECORDS(R)
#define X(name, number, who, sends, request, reply) \
  struct name##Reply {                               \
    reply                                            \
  };                                                 \
  struct name##Request {                             \
    static constexpr Op kOp = Op##name;              \
    using Reply = name##Reply;                       \
    request                                          \
  };
VRSIM_OPS(X)
#undef X
#undef R
#undef L
#undef S
#undef F

// Their encoders.
#define F(type, name) put(w, m.name);
#define S(name, max) w.str(m.name);
#define L(type, name, max) putList(w, m.name);
#define R(name, fields) \
  inline void put(Writer& w, const name& m) { fields }
VRSIM_RECORDS(R)
#define X(name, number, who, sends, request, reply) \
  inline void encode(Writer& w, const name##Request& m) { \
    (void)w;                                          \
    (void)m;                                          \
    request                                           \
  }                                                   \
  inline void encode(Writer& w, const name##Reply& m) { \
    (void)w;                                          \
    (void)m;                                          \
    reply                                             \
  }
VRSIM_OPS(X)
#undef X
#undef R
#undef L
#undef S
#undef F

// Their decoders: true when every field was read and nothing is left over.
#define F(type, name) get(r, m.name);
#define S(name, max) m.name = r.str(max);
#define L(type, name, max) getList(r, m.name, max);
#define R(name, fields) \
  inline void get(Reader& r, name& m) { fields }
VRSIM_RECORDS(R)
#define X(name, number, who, sends, request, reply) \
  inline bool decode(Reader& r, name##Request& m) {  \
    (void)m;                                         \
    request return r.done();                         \
  }                                                  \
  inline bool decode(Reader& r, name##Reply& m) {    \
    (void)m;                                         \
    reply return r.done();                           \
  }
VRSIM_OPS(X)
#undef X
#undef R
#undef L
#undef S
#undef F

// A packet's payload (after the operation and sequence number, or the reply's sequence number).
template <class Message>
std::string encoded(const Message& m) {
  Writer w;
  encode(w, m);
  return w.bytes;
}

template <class Message>
bool decoded(const std::string& bytes, Message& m) {
  Reader r(bytes.data(), bytes.size());
  return decode(r, m);
}

}  // namespace vrsim
