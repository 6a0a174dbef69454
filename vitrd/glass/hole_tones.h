// The hole edge tones: per caster row, up to 8 sampled tones along each edge of its hole's crop
// rectangle and each edge's sample count, as one 33 x 16 RGBA8 image on texture unit 4, so that
// the sliver a pop reveals off axis takes the tone of what lies just outside that edge.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "glass/casters.h"

namespace tzo::vitrd {

constexpr int kHoleTexW = 33;
constexpr int kHoleTexH = kMaxCasters;

using HoleTones = std::array<uint8_t, kHoleTexW * kHoleTexH * 4>;

// Fills `out` for `casters` (row i for caster i): rgb clamped to 0..1 and scaled to 0..255, alpha
// the sample's times the caster's fade; texel 32 of a row holds each edge's count in that edge's
// channel (top, right, bottom, left). Every other byte is 0. True when any tone was written.
bool holeTones(const std::vector<Caster>& casters, HoleTones& out);

// Creates the tone texture, all zero (no tones), unless it exists; it is left bound.
void ensureHoleTexture(unsigned& tex);

// Uploads the tones of `casters` into `tex` (created on first use, nearest filtering) when they
// hold tones or the previous upload did (`holdsTones`, updated); otherwise leaves it alone.
void uploadHoles(unsigned& tex, bool& holdsTones, const std::vector<Caster>& casters);

}  // namespace tzo::vitrd
