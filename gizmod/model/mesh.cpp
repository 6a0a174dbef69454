/*
 * Turns OBJ text into interleaved triangle vertices and hands them to OpenGL. A file passes
 * through readObjFile and parseObj before uploadMesh, so nothing reaches the GPU until the whole
 * text has been accepted. The window quad has no file: its computed vertices go straight to
 * uploadMesh. Parsing touches no GL state, while uploading and freeing need a current context.
 */
#include "mesh.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "log.h"
#include "outside_file.h"
#include "utf8.h"

namespace tzo::gizmod {

namespace {

// '\n' is absent because parseObj has already split the text there; '\r' counts so that a face
// line ending in CRLF still passes the end check in readTriangle.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Converts `count` numbers from s as "%f %f ..." would; the line was copied, so s ends in a NUL.
bool readFloats(const char* s, int count, float* out) {
  for (int i = 0; i < count; i++) {
    char* end = nullptr;
    out[i] = std::strtof(s, &end);
    if (end == s) return false;
    s = end;
  }
  return true;
}

// One decimal integer after optional blanks and a sign, as "%d" reads it, but without overflow: a
// value beyond the int range is reported as 0, which no index accepts.
bool readIndex(const char*& s, int64_t& out) {
  while (isBlank(*s)) s++;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') s++;
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  int64_t v = 0;
  bool overflow = false;
  for (; std::isdigit(static_cast<unsigned char>(*s)); s++) {
    v = v * 10 + (*s - '0');
    // Checked after every digit, so v enters each step at or below INT32_MAX and v * 10 + 9 fits
    // in 64 bits. 2147483648 sets the flag on its last digit, and further digits are consumed
    // without clearing it.
    if (v > INT32_MAX) {
      overflow = true;
      v = 0;
    }
  }
  // A relative OBJ index such as -1 is read as it stands and then fails the range check in
  // parseObj, which refuses the whole text.
  out = overflow ? 0 : (negative ? -v : v);
  return true;
}

// "i/j/k" three times, separated by blanks, then only blanks: exactly one triangle.
bool readTriangle(const char* s, int64_t idx[9]) {
  for (int corner = 0; corner < 3; corner++) {
    if (corner > 0) {
      if (!isBlank(*s)) return false;
    }
    for (int k = 0; k < 3; k++) {
      if (k > 0 && *s++ != '/') return false;
      if (!readIndex(s, idx[corner * 3 + k])) return false;
    }
  }
  while (isBlank(*s)) s++;
  // A quad's fourth corner is still unread here, so the face is rejected and parseObj skips it
  // instead of splitting it.
  return *s == '\0';
}

}  // namespace

bool parseObj(const std::string& text, std::vector<float>& vertices, std::string& error) {
  std::vector<float> pos, nrm, uv;
  std::vector<float> out;
  std::string line;
  size_t lineNo = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line.assign(text, at, end - at);
    at = end + 1;
    lineNo++;
    if (line.size() <= 1) continue;
    // Bytes after an embedded NUL are not part of any number or index.
    const char* s = line.c_str();
    float f[3];
    if (line[0] == 'v' && line[1] == ' ') {
      // Converting into f first keeps a half-read position out of pos. A skipped line takes no
      // number, so later positions move down by one index.
      if (readFloats(s + 2, 3, f)) pos.insert(pos.end(), f, f + 3);
    } else if (line[0] == 'v' && line[1] == 'n') {
      if (line.size() > 2 && readFloats(s + 3, 3, f)) nrm.insert(nrm.end(), f, f + 3);
    } else if (line[0] == 'v' && line[1] == 't') {
      if (line.size() > 2 && readFloats(s + 3, 2, f)) uv.insert(uv.end(), f, f + 2);
    } else if (line[0] == 'f' && line[1] == ' ') {
      int64_t idx[9];
      if (!readTriangle(s + 2, idx)) continue;
      const int64_t counts[3] = {static_cast<int64_t>(pos.size() / 3), static_cast<int64_t>(uv.size() / 2),
                                 static_cast<int64_t>(nrm.size() / 3)};
      for (int c = 0; c < 3; c++) {
        int64_t i = idx[c * 3], j = idx[c * 3 + 1], k = idx[c * 3 + 2];
        if (i < 1 || i > counts[0] || j < 1 || j > counts[1] || k < 1 || k > counts[2]) {
          error = "line " + std::to_string(lineNo) + ": face index out of range";
          return false;
        }
        // A corner is written as v/vt/vn but stored as position, normal, texture coordinate, hence
        // k before j. Corner 3/1/2 copies pos[6..8], nrm[3..5] and uv[0..1].
        out.insert(out.end(), &pos[(i - 1) * 3], &pos[(i - 1) * 3] + 3);
        out.insert(out.end(), &nrm[(k - 1) * 3], &nrm[(k - 1) * 3] + 3);
        out.insert(out.end(), &uv[(j - 1) * 2], &uv[(j - 1) * 2] + 2);
      }
    }
  }
  if (out.empty()) {
    error = "no triangles";
    return false;
  }
  vertices.swap(out);
  return true;
}

Mesh uploadMesh(const std::vector<float>& vertices) {
  Mesh m;
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
               GL_STATIC_DRAW);
  const GLsizei stride = kFloatsPerVertex * sizeof(float);
  glEnableVertexAttribArray(0);
  // Records the buffer now bound to GL_ARRAY_BUFFER in the bound vertex array, so both binds must
  // come first. Offsets 12 and 24 skip three and six floats of the 32-byte vertex.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  m.count = static_cast<GLsizei>(vertices.size() / kFloatsPerVertex);
  return m;
}

bool readObjFile(const std::string& path, std::vector<float>& vertices, std::string& error) {
  OutsideFile file;
  if (readOutsideFile(path, kMeshCap, file) != OutsideRead::Read) {
    error = "cannot read (" + file.error + ")";
    return false;
  }
  return parseObj(file.bytes, vertices, error);
}

bool loadObj(const std::string& path, Mesh& mesh) {
  std::string error;
  std::vector<float> vertices;
  if (!readObjFile(path, vertices, error)) {
    logging::say("model", logging::Level::error, "%s: %s", logSafe(path).c_str(), error.c_str());
    return false;
  }
  // Overwrites the record without freeing it, so `mesh` must not already own GL objects; loadModel
  // passes fresh parts.
  mesh = uploadMesh(vertices);
  return true;
}

std::vector<float> windowQuadVertices(const Geo& g) {
  const float x0 = -g.winW / 2, x1 = g.winW / 2;
  const float y0 = g.lcdY - g.winH / 2, y1 = g.lcdY + g.winH / 2;
  const float z = g.depth / 2 + 0.00008f;
  const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
  std::vector<float> v;
  // Both triangles share the diagonal 0-2 and run counter-clockwise seen from +z, which is
  // OpenGL's default front face.
  for (int c : {0, 1, 2, 0, 2, 3}) {
    const float* k = corners[c];
    v.insert(v.end(), {k[0], k[1], z, 0, 0, 1, k[2], k[3]});
  }
  return v;
}

Mesh makeWindowQuad(const Geo& g) { return uploadMesh(windowQuadVertices(g)); }

void freeMesh(Mesh& mesh) {
  if (mesh.vbo) glDeleteBuffers(1, &mesh.vbo);
  if (mesh.vao) glDeleteVertexArrays(1, &mesh.vao);
  mesh = Mesh{};
}

}  // namespace tzo::gizmod
