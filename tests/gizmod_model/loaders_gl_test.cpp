// The loaders on the GPU (llvmpipe): what loadObj puts in the vertex buffer and how the attributes
// read it, loadRgba's storage, levels, rows and refusals, and start-up loading of the generated
// asset directory with a missing mesh and a broken texture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gl_support.h"
#include "model.h"

using namespace tzo;
using namespace tzo::gizmod;

namespace {

// The build's own asset directory, shared by the tests below. They only read it; a test that needs
// a damaged file works on a copy from assetCopy.
const std::string kAssets = TZO_BINARY_DIR "/gizmod-assets";

// Builds the bytes of a texture file: the four letters "RGBA", width and height as 32-bit
// little-endian numbers, then the pixels. A width of 256 becomes the bytes 0, 1, 0, 0, and the
// header is 12 bytes in all.
std::string rgbaBytes(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels) {
  std::string d = "RGBA";
  for (uint32_t v : {w, h})
    for (int b = 0; b < 4; b++) d.push_back(static_cast<char>(v >> (8 * b)));
  // The pixel count is not checked against w and h, which lets the refusal test write files whose
  // header and data disagree.
  d.append(pixels.begin(), pixels.end());
  return d;
}

// Standard output of `f`, every line of it.
template <typename F>
std::string stdoutOf(F f) {
  ::testing::internal::CaptureStdout();
  // Captures cannot be nested, so `f` must not call stdoutOf itself.
  f();
  // The capture works on the file descriptor, so text still held in the stdio buffer has to be
  // pushed out before it is read.
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST(LoadObj, BufferHoldsTheCornersInFileOrderWithTheAttributeLayout) {
  testGfx();
  std::string dir = scratchDir("loadobj");
  // A corner is written position/texture/normal, counted from 1. The first one, 2/1/2, takes
  // position 4 5 6, texture point 0.25 0.5 and normal 0 1 0. The corners name the positions out of
  // order, so a loader that copied the vertex list as it stands would fail.
  writeText(dir + "/m.obj",
            "v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.25 0.5\nvt 0.75 1\nvn 0 0 1\nvn 0 1 0\n"
            "f 2/1/2 3/2/1 1/1/1\n");
  Mesh m;
  ASSERT_TRUE(loadObj(dir + "/m.obj", m));
  EXPECT_EQ(m.count, 3);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  GLint usage = 0, bytes = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
  EXPECT_EQ(usage, GL_STATIC_DRAW);
  // Three corners of eight 4-byte floats. This has to stop the test on a mismatch, because 24
  // floats are read from the mapping below.
  ASSERT_EQ(bytes, 3 * 32);
  const float* mapped =
      static_cast<const float*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_READ_BIT));
  ASSERT_NE(mapped, nullptr);
  // Copied out because the mapped pointer is no longer valid after glUnmapBuffer.
  const std::vector<float> got(mapped, mapped + 24);
  glUnmapBuffer(GL_ARRAY_BUFFER);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Each row is position, normal, texture point; the file's corner order puts the texture index
  // before the normal index.
  const std::vector<float> want = {4, 5, 6, 0, 1, 0, 0.25f, 0.5f,  //
                                   7, 8, 9, 0, 0, 1, 0.75f, 1,     //
                                   1, 2, 3, 0, 0, 1, 0.25f, 0.5f};
  EXPECT_EQ(got, want);

  // Attribute settings belong to the vertex array, so it must be bound for the queries. Each
  // attribute also remembers the buffer it was set up with, which is why m.vbo is still expected
  // after GL_ARRAY_BUFFER was unbound above.
  glBindVertexArray(m.vao);
  const GLint sizes[3] = {3, 3, 2};
  // Byte offsets inside one 32-byte vertex: the normal follows three floats (12), the texture
  // point six (24).
  const uintptr_t offsets[3] = {0, 12, 24};
  for (GLuint a = 0; a < 3; a++) {
    GLint enabled = 0, size = 0, stride = 0, buffer = 0;
    void* offset = nullptr;
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
    EXPECT_TRUE(enabled) << a;
    EXPECT_EQ(size, sizes[a]) << a;
    EXPECT_EQ(stride, 32) << a;
    EXPECT_EQ(static_cast<GLuint>(buffer), m.vbo) << a;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(offset), offsets[a]) << a;
  }
  // The test's own vertex array is bound again: loadObj left none bound.
  glBindVertexArray(0);
  freeMesh(m);
  EXPECT_EQ(m.vao, 0u);
}

TEST(LoadObj, FailurePrintsOneLineAndLeavesTheMeshAlone) {
  testGfx();
  std::string dir = scratchDir("loadobj-fail");
  writeText(dir + "/bad.obj", "v 0 0 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 1/1/1 2/1/1\n");
  Mesh m;
  // An arbitrary marker value: if either failed load wrote to the mesh, the count would no longer
  // be 77.
  m.count = 77;
  // Both failures share one capture, so the comparison also catches extra lines and a wrong order.
  std::string out = stdoutOf([&] {
    EXPECT_FALSE(loadObj(dir + "/bad.obj", m));
    EXPECT_FALSE(loadObj(dir + "/none.obj", m));
  });
  EXPECT_EQ(out, dir + "/bad.obj: line 4: face index out of range\n" + dir +
                     "/none.obj: cannot read (No such file or directory)\n");
  EXPECT_EQ(m.count, 77);
  EXPECT_EQ(m.vao, 0u);
}

struct TexInfo {
  // GL reports 0 immutable levels for a texture not allocated with glTexStorage, so a matching
  // `levels` also shows which kind of storage was used.
  GLint levels = 0, minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0, format = 0;
};

TexInfo texInfo(GLuint tex) {
  TexInfo t;
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &t.levels);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &t.minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &t.magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &t.wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t.wrapT);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// Level `level` of the texture, row 0 first.
std::vector<unsigned char> texels(GLuint tex, int level, int w, int h) {
  // Reads the level back by attaching it to a temporary framebuffer. w and h must be that level's
  // own size, such as 1 x 1 for level 8 of a 256 x 64 texture. Framebuffer 0 is bound afterwards.
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, level);
  std::vector<unsigned char> px = readBytes(w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  return px;
}

TEST(LoadRgba, LevelsRowsAndSampling) {
  testGfx();
  std::string dir = scratchDir("loadrgba");
  writeText(dir + "/one.rgba", rgbaBytes(1, 1, {10, 20, 30, 40}));
  // 256 x 64: the first file row red, every other row blue.
  std::vector<uint8_t> px(256 * 64 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    // `i` counts bytes, so the first row ends at 256 * 4 = 1024.
    bool first = i < 256 * 4;
    px[i] = first ? 255 : 0;
    px[i + 2] = first ? 0 : 255;
    px[i + 3] = 255;
  }
  writeText(dir + "/wide.rgba", rgbaBytes(256, 64, px));

  GLuint one = 0, wide = 0;
  EXPECT_EQ(stdoutOf([&] {
              one = loadRgba(dir + "/one.rgba");
              wide = loadRgba(dir + "/wide.rgba");
            }),
            "");
  ASSERT_NE(one, 0u);
  ASSERT_NE(wide, 0u);
  EXPECT_EQ(texInfo(one).levels, 1);
  TexInfo w = texInfo(wide);
  // The longer side sets the count: 256 halves eight times down to 1, giving nine levels. The 64
  // side reaches 1 at level 6 and stays there.
  EXPECT_EQ(w.levels, 9);
  EXPECT_EQ(w.minFilter, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(w.magFilter, GL_LINEAR);
  EXPECT_EQ(w.wrapS, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(w.wrapT, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(texels(one, 0, 1, 1), (std::vector<unsigned char>{10, 20, 30, 40}));
  // The file's first row is texture row 0.
  std::vector<unsigned char> level0 = texels(wide, 0, 256, 64);
  EXPECT_EQ(level0[0], 255);
  EXPECT_EQ(level0[2], 0);
  EXPECT_EQ(level0[256 * 4], 0);
  EXPECT_EQ(level0[256 * 4 + 2], 255);
  // The mipmaps were generated: the last level (1 x 1) averages one red row into 63 blue ones.
  std::vector<unsigned char> last = texels(wide, 8, 1, 1);
  // About 4 for red and 251 for blue; the tolerance allows for rounding to whole bytes at each
  // level.
  EXPECT_NEAR(last[0], 255 / 64.0, 2);
  EXPECT_NEAR(last[2], 255 * 63 / 64.0, 2);
  glDeleteTextures(1, &one);
  glDeleteTextures(1, &wide);
}

TEST(LoadRgba, RefusalsNameTheFileOnceAndCreateNoTexture) {
  testGfx();
  std::string dir = scratchDir("loadrgba-fail");
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  // One past the driver's own limit, so the refusal does not depend on which driver runs the test.
  const uint32_t over = static_cast<uint32_t>(maxSide) + 1;
  // 2 x 2 needs 16 pixel bytes and gets 15, hence 27 against 28 with the header.
  writeText(dir + "/short.rgba", rgbaBytes(2, 2, std::vector<uint8_t>(15, 1)));
  // The data is complete here, and in the 0 x 0 file too, so only the size itself can be the
  // reason for refusal.
  writeText(dir + "/huge.rgba", rgbaBytes(over, 1, std::vector<uint8_t>(over * 4, 1)));
  writeText(dir + "/zero.rgba", rgbaBytes(0, 0, {}));
  GLuint before = 0;
  // Takes a texture name before and after the refusals. This relies on the driver handing out
  // consecutive names: one still held by a refused load would leave a gap.
  glGenTextures(1, &before);
  std::string out = stdoutOf([&] {
    for (const char* f : {"/short.rgba", "/huge.rgba", "/zero.rgba", "/none.rgba"})
      EXPECT_EQ(loadRgba(dir + f), 0u) << f;
  });
  GLuint after = 0;
  glGenTextures(1, &after);
  EXPECT_EQ(after, before + 1) << "a refused file created a texture";
  glDeleteTextures(1, &before);
  glDeleteTextures(1, &after);
  const std::string m = std::to_string(maxSide);
  EXPECT_EQ(out, "cannot load texture " + dir + "/short.rgba: 27 bytes, 2 x 2 needs 28\n" +
                     "cannot load texture " + dir + "/huge.rgba: size " + std::to_string(over) +
                     " x 1 outside 1.." + m + "\n" + "cannot load texture " + dir +
                     "/zero.rgba: size 0 x 0 outside 1.." + m + "\n" + "cannot load texture " + dir +
                     "/none.rgba: cannot read (No such file or directory)\n");
}

// The generated assets, copied so that a test may break one file.
std::string assetCopy(const std::string& name) {
  std::string dir = scratchDir(name);
  std::filesystem::copy(kAssets, dir, std::filesystem::copy_options::recursive);
  return dir;
}

TEST(LoadModel, TheGeneratedAssetsLoadSilently) {
  testGfx();
  Model model;
  std::string out = stdoutOf([&] { EXPECT_TRUE(loadModel(kAssets, model)); });
  EXPECT_EQ(out, "");
  ASSERT_EQ(model.parts.size(), 20u);
  for (const Part& p : model.parts) {
    EXPECT_NE(p.mesh.vao, 0u) << p.name;
    EXPECT_GT(p.mesh.count, 0) << p.name;
    EXPECT_EQ(p.mesh.count % 3, 0) << p.name;
    // A part has a texture exactly when the table names one for it.
    EXPECT_EQ(p.tex != 0, !p.texture.empty()) << p.name;
  }
  // Counts are in vertices, so each window is two triangles.
  EXPECT_EQ(model.videoWindow.count, 6);
  EXPECT_EQ(model.nanoWindow.count, 6);
  EXPECT_EQ(&windowFor(model, "nano"), &model.nanoWindow);
  // The model name is matched with its case: "Nano" is not "nano" and gets the video window.
  EXPECT_EQ(&windowFor(model, "Nano"), &model.videoWindow);
  releaseModel(model);
  EXPECT_TRUE(model.parts.empty());
}

TEST(LoadModel, AMissingMeshStopsTheLoadingByName) {
  testGfx();
  std::string dir = assetCopy("missing-mesh");
  std::filesystem::remove(dir + "/duzadi_ports/duzadi_ports.obj");
  Model model;
  std::string out = stdoutOf([&] { EXPECT_FALSE(loadModel(dir, model)); });
  EXPECT_EQ(out, dir + "/duzadi_ports/duzadi_ports.obj: cannot read (No such file or directory)\n"
                     "cannot load duzadi_ports\n");
  // The parts before it were loaded, the ones after it not.
  EXPECT_NE(model.parts[1].mesh.vao, 0u);
  // These indexes follow the order of the part table and must be changed along with it.
  EXPECT_EQ(model.parts[2].mesh.vao, 0u);
  // A failed load leaves the parts loaded so far in the model, and the caller releases them.
  releaseModel(model);
}

TEST(LoadModel, ABrokenTextureIsReportedOnceAndLeavesItsPartUntextured) {
  testGfx();
  std::string dir = assetCopy("broken-texture");
  // 100 bytes keep the 12-byte header whole, so the message can still quote 512 x 84 and the
  // 172044 bytes that size needs.
  std::filesystem::resize_file(dir + "/nano_cap_top/nano_cap_top_color.rgba", 100);
  Model model;
  // Unlike a missing mesh, a bad texture does not fail the load.
  std::string out = stdoutOf([&] { EXPECT_TRUE(loadModel(dir, model)); });
  EXPECT_EQ(out, "cannot load texture " + dir +
                     "/nano_cap_top/nano_cap_top_color.rgba: 100 bytes, 512 x 84 needs " +
                     std::to_string(12 + 512 * 84 * 4) + "\n");
  for (const Part& p : model.parts)
    EXPECT_EQ(p.tex != 0, !p.texture.empty() && p.name != "nano_cap_top") << p.name;
  releaseModel(model);
}

}  // namespace
