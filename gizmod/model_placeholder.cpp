// Stand-in for the model assets until their loader lands: the part table and records, and minimal
// loaders of the OBJ subset and the RGBA texture files, enough to draw test assets.
#include <cstdio>
#include <cstring>

#include "json.h"
#include "model.h"

// The values are positional, in Geo's field order, so a field inserted in the middle would shift
// every later number. The window, 0.0532 by 0.0405, is slightly larger than the screen, 0.0508 by
// 0.0381.
const Geo VIDEO = {0.0618f, 0.1035f, 0.011f,  0.0242f, 0.0508f, 0.0381f, 0.0532f,
                   0.0405f, 0.0f,    -0.024f, 0.0135f, 0.0028f, 2.5f,    0.0005f};
// The window extends past the screen by 0.00101 on the left and right and by 0.00092 above and
// below; unlike the video model's, its corners are rounded.
const Geo NANO = {0.04f,    0.09f,   0.0065f,  0.02888f, 0.0296f, 0.0222f, 0.03162f,
                  0.02404f, 0.0006f, -0.0133f, 0.0108f,  0.0021f, 2.2f,    0.0004f};

// The colours are sRGB fractions of 255, silver's red being 211 / 255 = 0.827451; the last number
// of each entry is the roughness.
const std::array<Finish, 6> NANO_FINISHES = {{{"silver", 0.827451f, 0.839216f, 0.854902f, 0.42f},
                                              {"green", 0.498039f, 0.819608f, 0.164706f, 0.40f},
                                              {"blue", 0.117647f, 0.662745f, 0.890196f, 0.40f},
                                              {"pink", 0.92549f, 0.172549f, 0.584314f, 0.40f},
                                              {"black", 0.086275f, 0.090196f, 0.101961f, 0.46f},
                                              {"red", 0.878431f, 0.070588f, 0.105882f, 0.40f}}};

namespace {

// Fills one record from a table line. Mesh and texture stay empty, and the two movement flags
// follow from the name, so "wheel" or "center" anywhere in it makes the part move.
Part part(const char* model, const char* name, const char* finish, const char* texture, int mat, float r,
          float g, float b, bool tint) {
  Part p;
  p.model = model;
  p.name = name;
  p.finish = finish;
  p.texture = texture;
  p.mat = mat;
  p.base[0] = r;
  p.base[1] = g;
  p.base[2] = b;
  p.finishTint = tint;
  p.wheel = std::strstr(name, "wheel") != nullptr;
  p.center = std::strstr(name, "center") != nullptr;
  return p;
}

// loadModel walks the list in this order, so the first mesh that fails hides the state of those
// after it.
std::vector<Part> partTable() {
  return {
      part("video", "duzadi_steel_back", "", "duzadi_steel_back/duzadi_steel_back_mask.rgba", 2, 0.9f, 0.9f,
           0.9f, false),
      part("video", "duzadi_steel_edge", "", "", 1, 0.9f, 0.9f, 0.9f, false),
      part("video", "duzadi_ports", "", "", 5, 0.03f, 0.03f, 0.035f, false),
      part("video", "duzadi_plate_black", "black", "", 0, 0.004f, 0.004f, 0.0045f, false),
      part("video", "duzadi_plate_white", "white", "", 0, 0.86f, 0.86f, 0.84f, false),
      part("video", "duzadi_well_black", "black", "", 4, 0.002f, 0.002f, 0.002f, false),
      part("video", "duzadi_well_white", "white", "", 4, 0.25f, 0.25f, 0.24f, false),
      part("video", "duzadi_wheel_black", "black", "duzadi_wheel_black/duzadi_wheel_black_color.rgba", 3, 1,
           1, 1, false),
      part("video", "duzadi_wheel_white", "white", "duzadi_wheel_white/duzadi_wheel_white_color.rgba", 3, 1,
           1, 1, false),
      part("video", "duzadi_center_black", "black", "", 0, 0.004f, 0.004f, 0.0045f, false),
      part("video", "duzadi_center_white", "white", "", 0, 0.86f, 0.86f, 0.84f, false),
      part("nano", "nano_shell_silver", "", "", 7, 1, 1, 1, true),
      part("nano", "nano_back_silver", "", "nano_back_mask/nano_back_mask.rgba", 8, 1, 1, 1, true),
      part("nano", "nano_center_silver", "", "", 7, 1, 1, 1, true),
      part("nano", "nano_wheel_white", "white", "nano_wheel_white/nano_wheel_white_color.rgba", 3, 1, 1, 1,
           false),
      part("nano", "nano_wheel_black", "black", "nano_wheel_black/nano_wheel_black_color.rgba", 3, 1, 1, 1,
           false),
      part("nano", "nano_cap_top", "", "nano_cap_top/nano_cap_top_color.rgba", 9, 1, 1, 1, false),
      part("nano", "nano_cap_bottom", "", "nano_cap_bottom/nano_cap_bottom_color.rgba", 9, 1, 1, 1, false),
      part("nano", "nano_ports", "", "nano_ports/nano_ports_color.rgba", 10, 1, 1, 1, false),
      part("nano", "nano_well", "", "", 4, 0.002f, 0.002f, 0.002f, false),
  };
}

// Expects 8 floats per vertex: three of position, three of normal, two of texture coordinate. The
// buffer is bound before the attribute pointers are set because each pointer captures the current
// binding.
Mesh upload(const std::vector<float>& v) {
  Mesh m;
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  for (GLuint a = 0; a < 3; a++) {
    glEnableVertexAttribArray(a);
    // Attribute a starts a * 12 bytes into the 32-byte vertex: 0, 12 and 24. The last has two
    // floats, and 24 + 8 closes the stride.
    glVertexAttribPointer(a, a == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, 32,
                          reinterpret_cast<void*>(uintptr_t(a * 12)));
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  m.count = GLsizei(v.size() / 8);
  return m;
}

}  // namespace

// Fails without a message of its own; loadModel names the part. `out` is assigned only after the
// whole text has been accepted, so a failure leaves it alone.
bool loadObj(const std::string& path, Mesh& out) {
  std::string text;
  if (!readFile(path, text)) return false;
  std::vector<float> pos, nrm, uv, verts;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    float a, b, c;
    int i[9];
    // sscanf returns how many numbers it converted, so a line with too few matches no branch and
    // is skipped without failing the file.
    if (line.rfind("v ", 0) == 0 && std::sscanf(line.c_str() + 2, "%f %f %f", &a, &b, &c) == 3) {
      pos.insert(pos.end(), {a, b, c});
    } else if (line.rfind("vn", 0) == 0 && std::sscanf(line.c_str() + 3, "%f %f %f", &a, &b, &c) == 3) {
      nrm.insert(nrm.end(), {a, b, c});
    } else if (line.rfind("vt", 0) == 0 && std::sscanf(line.c_str() + 3, "%f %f", &a, &b) == 2) {
      uv.insert(uv.end(), {a, b});
    } else if (line.rfind("f ", 0) == 0 &&
               std::sscanf(line.c_str() + 2, "%d/%d/%d %d/%d/%d %d/%d/%d", &i[0], &i[1], &i[2], &i[3], &i[4],
                           &i[5], &i[6], &i[7], &i[8]) == 9) {
      for (int k = 0; k < 3; k++) {
        int p = i[k * 3], t = i[k * 3 + 1], n = i[k * 3 + 2];
        // Indices start at 1 and may refer only to values already read. Testing for less than 1
        // first keeps a negative index from turning into a huge size_t. One bad index refuses the
        // whole file, unlike a malformed line.
        if (p < 1 || size_t(p) > pos.size() / 3 || t < 1 || size_t(t) > uv.size() / 2 || n < 1 ||
            size_t(n) > nrm.size() / 3)
          return false;
        // Position 2 starts at pos[3] and texture coordinate 2 at uv[2]. Corners are copied out in
        // full because the mesh is drawn without an index buffer.
        verts.insert(verts.end(), {pos[p * 3 - 3], pos[p * 3 - 2], pos[p * 3 - 1], nrm[n * 3 - 3],
                                   nrm[n * 3 - 2], nrm[n * 3 - 1], uv[t * 2 - 2], uv[t * 2 - 1]});
      }
    }
  }
  // A file without a usable face counts as a failure, so a mesh loaded here has at least three
  // vertices.
  if (verts.empty()) return false;
  out = upload(verts);
  return true;
}

GLuint loadRgba(const std::string& path) {
  std::string d;
  // The length test precedes the header reads, which need 12 bytes. Every refusal returns 0, the
  // value that marks a part as untextured.
  if (!readFile(path, d) || d.size() < 12 || d.compare(0, 4, "RGBA") != 0) return 0;
  uint32_t w, h;
  std::memcpy(&w, d.data() + 4, 4);
  std::memcpy(&h, d.data() + 8, 4);
  // The sides are limited before they are multiplied: at most 4096 * 4096 * 4 = 67108864 bytes,
  // which fits size_t even at 32 bits. Bytes beyond the pixels are ignored.
  if (w == 0 || h == 0 || w > 4096 || h > 4096 || d.size() < 12 + size_t(w) * h * 4) return 0;
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // Only one level is allocated, so the minifying filter below is plain GL_LINEAR, which needs no
  // mipmaps.
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(w), GLsizei(h));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, d.data() + 12);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return tex;
}

Mesh makeWindowQuad(const Geo& g) {
  float x0 = -g.winW / 2, x1 = g.winW / 2, y0 = g.lcdY - g.winH / 2, y1 = g.lcdY + g.winH / 2;
  // The small offset lifts the quad off the face, which lies at depth / 2; for NANO z is 0.00325 +
  // 0.00008 = 0.00333.
  float z = g.depth / 2 + 0.00008f;
  // Two triangles sharing the diagonal from lower left to upper right, both counter-clockwise seen
  // from +z, with texture v growing upward.
  return upload({x0, y0, z, 0, 0, 1, 0, 0, x1, y0, z, 0, 0, 1, 1, 0, x1, y1, z, 0, 0, 1, 1, 1,
                 x0, y0, z, 0, 0, 1, 0, 0, x1, y1, z, 0, 0, 1, 1, 1, x0, y1, z, 0, 0, 1, 0, 1});
}

// Needs a current GL context. A missing mesh stops the loading, while a texture that fails just
// leaves `tex` at 0.
bool loadModel(const std::string& dir, Model& model) {
  model.parts = partTable();
  for (Part& p : model.parts) {
    if (!loadObj(dir + "/" + p.name + "/" + p.name + ".obj", p.mesh)) {
      std::printf("cannot load %s\n", p.name.c_str());
      // Parts loaded so far keep their GL objects in `model`, where releaseModel can find them.
      return false;
    }
    if (!p.texture.empty()) p.tex = loadRgba(dir + "/" + p.texture);
  }
  model.videoWindow = makeWindowQuad(VIDEO);
  model.nanoWindow = makeWindowQuad(NANO);
  return true;
}

void releaseModel(Model& model) {
  // Skips names that are 0, so parts that were never loaded are passed over, and resets the record
  // so that a repeated call deletes nothing twice.
  auto drop = [](Mesh& m) {
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    m = {};
  };
  // The list itself stays, with its meshes and textures emptied.
  for (Part& p : model.parts) {
    drop(p.mesh);
    if (p.tex) glDeleteTextures(1, &p.tex);
    p.tex = 0;
  }
  drop(model.videoWindow);
  drop(model.nanoWindow);
}
