/*
 * Parses the status and dump text into a checked layout, a pixel buffer and two eye positions,
 * then turns those into textured quads seen from one eye. The face table ties the halves together:
 * the reader scales it by the box's half extents and pairs each entry with its tile rectangle, and
 * drawBox builds corners and texture coordinates from the result. The readers report failure
 * through a bool and an error string. Drawing needs a current GL context, and the one state kept
 * between calls is the linked shader program.
 */
#include "box_view.h"

#include <cmath>
#include <cstring>

#include "json.h"
#include "program.h"

using namespace tzo;

namespace {

// The face table of the box: centre, u and v (the image's right and up) and outward normal, in
// units of the half extents.
struct FaceFrame {
  // Also the key looked up in the status file's "tiles" object and the word used in error
  // messages.
  const char* name;
  v3 c, u, v, n;
};
// In each entry u x v equals n, so the corners run counter-clockwise when seen from outside. A
// flipped sign in u or v would mirror that face's image.
constexpr FaceFrame kFaces[6] = {
    {"front", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {"back", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {"right", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    {"left", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    {"top", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {"bottom", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
};

v3 scaled(v3 a, v3 half) { return {a.x * half.x, a.y * half.y, a.z * half.z}; }
// The absolute values matter because some axes point the negative way: the right face's u is (0,
// 0, -1) and yields half.z, not -half.z.
float extentAlong(v3 axis, v3 half) {
  return std::fabs(axis.x) * half.x + std::fabs(axis.y) * half.y + std::fabs(axis.z) * half.z;
}

// Leaves `out` untouched on failure. A null array, a wrong kind, a short array and a non-finite
// number all give false, so callers can pass the result of a lookup without checking it first.
bool numberAt(const JVal* array, size_t i, double& out) {
  if (!array || array->kind != JVal::Array || i >= array->items.size()) return false;
  const JVal& item = array->items[i];
  if (item.kind != JVal::Number || !std::isfinite(item.number)) return false;
  out = item.number;
  return true;
}

const char* kVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
uniform mat4 uView;
uniform mat4 uProj;
out vec2 vUv;
void main() {
  vUv = aUv;
  gl_Position = uProj * uView * vec4(aPos, 1.0);
}
)";
const char* kFragment = R"(
in vec2 vUv;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv); }
)";

}  // namespace

bool readBoxLayout(const std::string& statusText, BoxLayout& out, std::string& error) {
  JVal root;
  if (!readDocument(statusText, root, error)) return false;
  const JVal* texW = root.get("texW");
  const JVal* texH = root.get("texH");
  const JVal* box = root.get("box");
  const JVal* tiles = root.get("tiles");
  // Written as !(x >= 1) so that a NaN would be refused as well. The upper bound keeps the int
  // conversions below in range.
  if (!texW || !texH || texW->kind != JVal::Number || texH->kind != JVal::Number || !(texW->number >= 1) ||
      !(texH->number >= 1) || texW->number > 16384 || texH->number > 16384) {
    error = "no texture size (texW, texH)";
    return false;
  }
  BoxLayout b;
  b.texW = int(texW->number);
  b.texH = int(texH->number);
  double h[3];
  for (int i = 0; i < 3; i++) {
    if (!numberAt(box, i, h[i]) || !(h[i] > 0)) {
      error = "no box";
      return false;
    }
  }
  b.half = {float(h[0]), float(h[1]), float(h[2])};
  if (!tiles || tiles->kind != JVal::Object) {
    error = "no tiles";
    return false;
  }
  // The order of kFaces becomes the order of `faces`. The name pointers refer to string literals,
  // so copies of the layout can share them.
  for (int f = 0; f < 6; f++) {
    const FaceFrame& frame = kFaces[f];
    BoxFace& face = b.faces[f];
    face.name = frame.name;
    face.centre = scaled(frame.c, b.half);
    face.u = frame.u;
    face.v = frame.v;
    face.n = frame.n;
    // u has unit length along one axis, so this is the box's full size on that axis: for the top
    // face sizeU is 2 * half.x and sizeV 2 * half.z.
    face.sizeU = 2 * extentAlong(frame.u, b.half);
    face.sizeV = 2 * extentAlong(frame.v, b.half);
    const JVal* rect = tiles->get(frame.name);
    double r[4];
    for (int i = 0; i < 4; i++) {
      if (!numberAt(rect, i, r[i])) {
        error = std::string("no tile ") + frame.name;
        return false;
      }
    }
    face.x = int(r[0]);
    face.y = int(r[1]);
    face.w = int(r[2]);
    face.h = int(r[3]);
    // The width test covers both eyes' images: the right one starts at x + w + 14 and ends at x +
    // 2 * w + 14. With x = 0 and w = 100 the texture must be at least 214 wide.
    if (face.w < 1 || face.h < 1 || face.x < 0 || face.y < 0 || face.x + 2 * face.w + 14 > b.texW ||
        face.y + face.h > b.texH) {
      error = std::string("tile ") + frame.name + " lies outside the texture";
      return false;
    }
  }
  // The video is optional: if its position is missing or its 320 x 240 area does not fit, videoX
  // stays -1 and drawBox leaves the video out.
  const JVal* video = root.get("video");
  double vx, vy;
  if (numberAt(video, 0, vx) && numberAt(video, 1, vy) && vx >= 0 && vy >= 0 && vx + 320 <= b.texW &&
      vy + 240 <= b.texH) {
    b.videoX = int(vx);
    b.videoY = int(vy);
  }
  // Assigned only after every required check has passed, so a failed read leaves the caller's
  // layout as it was.
  out = b;
  return true;
}

bool readDumpImage(const std::string& path, DumpImage& out, std::string& error) {
  std::string bytes;
  if (!readFile(path, bytes)) {
    error = "cannot read " + path;
    return false;
  }
  int32_t size[2] = {0, 0};
  // Twelve bytes are the tag and two 4-byte sizes; the length is tested first so that the copy
  // below stays inside the buffer.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RGBA") != 0) {
    error = path + " is no RGBA dump";
    return false;
  }
  std::memcpy(size, bytes.data() + 4, 8);
  // The sizes are bounded before they are multiplied, and the product is taken in 64 bits. The
  // length must match exactly: a 2 x 3 image needs 12 + 24 = 36 bytes.
  if (size[0] < 1 || size[1] < 1 || size[0] > 16384 || size[1] > 16384 ||
      bytes.size() != 12 + uint64_t(size[0]) * uint64_t(size[1]) * 4) {
    error = path + ": size and length disagree";
    return false;
  }
  out.w = size[0];
  out.h = size[1];
  out.rgba.assign(bytes.begin() + 12, bytes.end());
  return true;
}

// A missing or non-text model is no error and gives an empty name. When only the second eye is
// bad, eyes[0] may already have been overwritten.
bool readDumpEyes(const std::string& text, v3 eyes[2], std::string& model, std::string& error) {
  JVal root;
  if (!readDocument(text, root, error)) return false;
  const JVal* list = root.get("eyes");
  if (!list || list->kind != JVal::Array || list->items.size() != 2 || !readVec3(&list->items[0], eyes[0]) ||
      !readVec3(&list->items[1], eyes[1])) {
    error = "no eyes";
    return false;
  }
  const JVal* name = root.get("model");
  model = name && name->kind == JVal::String ? name->text : "";
  return true;
}

BoxCamera cameraFor(v3 eye, v3 half, float aspect) {
  BoxCamera c;
  const v3 back = normalize(eye);  // the camera looks along -back, at the box's centre
  v3 up{0, 1, 0};
  // Within about 8 degrees of straight above or below, body +y is nearly parallel to the view line
  // and the cross product would shrink towards zero, so -z serves as up instead.
  if (std::fabs(dot(up, back)) > 0.99f) up = {0, 0, -1};
  const v3 right = normalize(cross(up, back));
  const v3 camUp = cross(back, right);
  // The eye's position in camera axes, negated, which moves the eye to the origin and puts the
  // box's centre on the camera's -z axis.
  const float t[3] = {-dot(right, eye), -dot(camUp, eye), -dot(back, eye)};
  const float view[16] = {right.x, camUp.x, back.x, 0, right.y, camUp.y, back.y, 0,
                          right.z, camUp.z, back.z, 0, t[0],    t[1],    t[2],   1};
  std::memcpy(c.view, view, sizeof view);
  // The box's bounding sphere fills the shorter side, with a tenth to spare.
  const float radius = length(half) * 1.1f, distance = std::fmax(length(eye), radius * 1.01f);
  // The depth range just encloses the bounding sphere. The distance was held a little above the
  // radius, which keeps the square root below positive even for an eye inside the sphere.
  const float near = std::fmax(distance - radius, 0.001f), far = distance + radius;
  // Tangent of the angle between the view line and a ray grazing the sphere: radius 3 at distance
  // 5 gives 3 / 4.
  const float tanHalf = radius / std::sqrt(distance * distance - radius * radius);
  // For a tall picture the width is the tight side: at aspect 0.75, sx is 1 / tanHalf and sy 0.75
  // / tanHalf. For a wide one sy is 1 / tanHalf and sx is smaller.
  const float sy = 1 / tanHalf * std::fmin(1.0f, aspect), sx = sy / aspect;
  const float proj[16] = {
      sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, -(far + near) / (far - near), -1, 0, 0, -2 * far * near / (far - near),
      0};
  std::memcpy(c.proj, proj, sizeof proj);
  return c;
}

void drawBox(GLuint texture, const BoxLayout& box, int eyeIndex, v3 eye, const BoxCamera& camera, int w,
             int h, const Screen& screen) {
  // Linked on the first call and reused afterwards. If linking fails the call returns before
  // touching the framebuffer.
  static Program program;
  if (!program.id && !linkProgram(program, std::string(kShaderHeader) + kVertex,
                                  std::string(kShaderHeader) + kFragment, "box view"))
    return;
  // Two triangles per quad: position, then texture coordinate. First the video on the screen, when
  // the screen faces the eye; then every visible face with that eye's image of it.
  std::vector<float> vertices;
  auto quad = [&vertices](const v3 corners[4], const float uv[4][2]) {
    for (int i : {0, 1, 2, 0, 2, 3})
      vertices.insert(vertices.end(), {corners[i].x, corners[i].y, corners[i].z, uv[i][0], uv[i][1]});
  };
  // The screen faces +z, so the video is left out for an eye level with it or behind it.
  if (screen.shown && box.videoX >= 0 && eye.z > screen.centre.z) {
    const float x0 = float(box.videoX) / float(box.texW), x1 = float(box.videoX + 320) / float(box.texW);
    const float top = float(box.videoY) / float(box.texH), bottom = float(box.videoY + 240) / float(box.texH);
    const v3 c = screen.centre, du{screen.halfW, 0, 0}, dv{0, screen.halfH, 0};
    const v3 corners[4] = {c - du - dv, c + du - dv, c + du + dv, c - du + dv};
    // The video's first row is stored at the lowest texture y, so the top corners take the smaller
    // coordinate, the reverse of the face images below.
    const float uv[4][2] = {{x0, bottom}, {x1, bottom}, {x1, top}, {x0, top}};
    quad(corners, uv);
  }
  for (const BoxFace& f : box.faces) {
    // The dot product is the eye's distance in front of the face's plane, in metres.
    if (dot(f.n, eye - f.centre) <= 0.002f) continue;  // seen from inside or in its plane
    // eyeIndex 0 reads the left image and 1 the right: with x = 10 and w = 100 they start at 10
    // and 124.
    const float x0 = float(f.x + (f.w + 14) * eyeIndex) / float(box.texW), y0 = float(f.y) / float(box.texH);
    const float x1 = x0 + float(f.w) / float(box.texW), y1 = y0 + float(f.h) / float(box.texH);
    const v3 du = f.u * (f.sizeU / 2), dv = f.v * (f.sizeV / 2);
    const v3 corners[4] = {f.centre - du - dv, f.centre + du - dv, f.centre + du + dv, f.centre - du + dv};
    const float uv[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    quad(corners, uv);
  }
  glViewport(0, 0, w, h);
  glDisable(GL_SCISSOR_TEST);
  // Order replaces depth here: the outward faces of a convex box do not cover each other from one
  // eye, and the video must already be down when the front face is blended over it.
  glDisable(GL_DEPTH_TEST);
  glClearColor(0.36f, 0.38f, 0.42f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the face images are premultiplied
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Stride and offsets mirror the five floats that `quad` appends per corner; change them
  // together.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glUseProgram(program.id);
  program.mat4("uView", camera.view);
  program.mat4("uProj", camera.proj);
  program.set("uTex", 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Five floats make one vertex. With no quad added the count is 0 and just the backdrop remains.
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 5));
  glBindVertexArray(0);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDisable(GL_BLEND);
}
