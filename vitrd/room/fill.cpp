// Room::fill and Room::fillAround: the push-pull fill of the room map, whole or around the part of
// the map one integration changed.
#include <algorithm>

#include "room/room.h"

namespace tzo::vitrd {

namespace {

// Which part of each stage a fill draws; a null list draws the stage whole.
struct FillRegions {
  std::vector<std::vector<MapRect>> pyramid;  // per push (and pull) level
  std::vector<MapRect> rowFill;               // rows of the sector and row fill targets
  std::vector<MapRect> filled;                // the filled map's level 0
};

// drawPass under a scissor per rectangle, or once whole without rectangles.
void drawPassIn(const Target& t, std::initializer_list<GLuint> textures, const std::vector<MapRect>* rects) {
  if (!rects) {
    drawPass(t, textures);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  for (const MapRect& r : *rects) {
    glScissor(r.x, r.y, r.w, r.h);
    drawPass(t, textures);
  }
  glDisable(GL_SCISSOR_TEST);
}

// Each mip level of `t` from the one above it, 2 x 2 texels to one by a linear blit at exactly half
// the size, only over the rectangles of level 0 carried down the chain: glGenerateMipmap's box
// filter, up to the rounding of the blit's coordinates (a stored step at most).
void mipsAround(const Target& t, const unsigned (&fbs)[2], std::vector<MapRect> rects) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[0]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs[1]);
  int w = t.width, h = t.height;
  for (int level = 1; level < t.levels; ++level) {
    int cw = std::max(1, w / 2), ch = std::max(1, h / 2);
    rects = coarserRects(rects, w, h, cw, ch);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, level - 1);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, level);
    for (const MapRect& r : rects)
      glBlitFramebuffer(r.x * 2, r.y * 2, std::min(w, (r.x + r.w) * 2), std::min(h, (r.y + r.h) * 2), r.x, r.y,
                        r.x + r.w, r.y + r.h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    w = cw;
    h = ch;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// Every side halves exactly down the chain, as the blit chain assumes.
bool halvesExactly(int w, int h) {
  for (; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2))
    if ((w > 1 && w % 2) || (h > 1 && h % 2)) return false;
  return true;
}

void fillPasses(Room& room, const FillRegions* regions) {
  // A scissor left on by a redraw elsewhere would clip the whole passes and the mip blits.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(room.vao);
  const std::vector<Target>& push = room.push;
  const std::vector<Target>& pull = room.pull;
  GLuint map = room.maps[room.current].texture;

  // Push: premultiplied means, each level from the one before (level 0 from the map).
  Program& pushProg = *room.progPush;
  glUseProgram(pushProg.id);
  glUniform1i(pushProg.loc("uSrc"), 0);
  for (size_t i = 0; i < push.size(); ++i) {
    glUniform1i(pushProg.loc("uFromMap"), i == 0 ? 1 : 0);
    drawPassIn(push[i], {i == 0 ? map : push[i - 1].texture}, regions ? &regions->pyramid[i] : nullptr);
  }

  // Sectors of each row, from push level 0.
  Program& rowProg = *room.progRow;
  glUseProgram(rowProg.id);
  glUniform1i(rowProg.loc("uSrc"), 0);
  drawPassIn(room.sectors, {push[0].texture}, regions ? &regions->rowFill : nullptr);

  // Row fill from the sectors.
  Program& hfillProg = *room.progHfill;
  glUseProgram(hfillProg.id);
  glUniform1i(hfillProg.loc("uSrc"), 0);
  drawPassIn(room.rows, {room.sectors.texture}, regions ? &regions->rowFill : nullptr);

  // Pull, coarsest first, then the filled map from the room map itself.
  Program& pullProg = *room.progPull;
  glUseProgram(pullProg.id);
  glUniform1i(pullProg.loc("uFine"), 0);
  glUniform1i(pullProg.loc("uCoarse"), 1);
  glUniform1i(pullProg.loc("uRow"), 2);
  glUniform3f(pullProg.loc("uEmpty"), room.emptyGrey, room.emptyGrey, room.emptyGrey * 1.08f);
  size_t last = push.size() - 1;
  glUniform1i(pullProg.loc("uLast"), 1);
  glUniform1i(pullProg.loc("uFineIsMap"), 0);
  // The coarse and row inputs are unused here but must not be the target being drawn.
  drawPass(pull[last], {push[last].texture, push[last].texture, room.rows.texture});
  glUniform1i(pullProg.loc("uLast"), 0);
  // Over its rectangles a pull level reads the coarser one only inside the coarser rectangles,
  // which are exact in turn: the rest of the pyramid is not read until the next whole fill.
  for (size_t k = last; k-- > 0;)
    drawPassIn(pull[k], {push[k].texture, pull[k + 1].texture, room.rows.texture},
               regions ? &regions->pyramid[k] : nullptr);
  glUniform1i(pullProg.loc("uFineIsMap"), 1);
  drawPassIn(room.filled, {map, pull[0].texture, room.rows.texture}, regions ? &regions->filled : nullptr);

  // The glass reads the room at coarse mips.
  if (regions && halvesExactly(room.width, room.height)) {
    mipsAround(room.filled, room.mipFramebuffers, regions->filled);
  } else {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, room.filled.texture);
    glGenerateMipmap(GL_TEXTURE_2D);
  }
  for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

void Room::fill() {
  fillPasses(*this, nullptr);
  partialFills = 0;
}

void Room::fillAround(const std::vector<MapRect>& rects) {
  if (partialFills + 1 >= kWholeFillEvery || rects.empty()) {
    fill();
    return;
  }
  FillRegions regions;
  std::vector<MapRect> level = rects;
  int w = width, h = height;
  for (const Target& t : push) {
    level = coarserRects(level, w, h, t.width, t.height);
    regions.pyramid.push_back(level);
    w = t.width;
    h = t.height;
  }
  // Sector row y reads push row y alone, and the row fill reads its own row of sectors.
  regions.rowFill = fullRows(regions.pyramid[0], sectors.width);
  // The filled map reads pull level 0 and the row fill bilinearly, both exact over the footprint.
  regions.filled = rects;
  fillPasses(*this, &regions);
  ++partialFills;
}

}  // namespace tzo::vitrd
