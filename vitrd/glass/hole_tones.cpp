/*
 * Encodes the edge tones of hole casters into a small image and keeps a GPU texture in step with
 * it. uploadHoles decides whether an upload is needed, has holeTones build the bytes and
 * ensureHoleTexture create the texture on first use, then replaces the whole image.
 */
#include "glass/hole_tones.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "glass/slab_slot.h"

namespace tzo::vitrd {

namespace {

uint8_t byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255)); }

}  // namespace

void ensureHoleTexture(unsigned& tex) {
  if (tex) return;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  HoleTones zero{};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kHoleTexW, kHoleTexH, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

bool holeTones(const std::vector<Caster>& casters, HoleTones& out) {
  // Unused texels and counts must read as zero, and uploadHoles passes the array in uninitialised.
  out.fill(0);
  bool any = false;
  const size_t rows = std::min(casters.size(), size_t(kHoleTexH));
  for (size_t i = 0; i < rows; i++) {
    const Caster& c = casters[i];
    if (!hasEdgeTones(c)) continue;
    uint8_t* row = out.data() + i * kHoleTexW * 4;
    for (int e = 0; e < 4; e++) {
      const std::vector<Color>& samples = c.slot->spec.hole.edges[size_t(e)];
      const int n = int(std::min(samples.size(), size_t(kMaxEdgeColors)));
      for (int k = 0; k < n; k++) {
        const Color& s = samples[size_t(k)];
        // Each edge owns 8 texels of 4 bytes: sample 3 of edge 2 is texel 19, at byte 76 of the
        // row.
        uint8_t* t = row + (e * 8 + k) * 4;
        t[0] = byte(s.r);
        t[1] = byte(s.g);
        t[2] = byte(s.b);
        t[3] = byte(s.a * c.fade);
      }
      row[32 * 4 + e] = uint8_t(n);
      any = any || n > 0;
    }
  }
  return any;
}

void uploadHoles(unsigned& tex, bool& holdsTones, const std::vector<Caster>& casters) {
  // A texture that still holds tones needs one more upload once the last toned hole is gone, to
  // overwrite them with zeros. That upload sets holdsTones to false, and later calls without tones
  // return early.
  bool wanted = holdsTones;
  for (const Caster& c : casters) wanted = wanted || hasEdgeTones(c);
  if (!wanted) return;
  HoleTones tones;
  const bool any = holeTones(casters, tones);
  ensureHoleTexture(tex);
  glActiveTexture(GL_TEXTURE4);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kHoleTexW, kHoleTexH, GL_RGBA, GL_UNSIGNED_BYTE, tones.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  holdsTones = any;
}

}  // namespace tzo::vitrd
