/*
 * Builds the generated asset set in memory by walking the part table, which alone decides what is
 * emitted. Each part's name looks up a mesh and its texture path looks up a painter; the results
 * become OBJ text and encoded RGBA bytes keyed by relative path. Nothing is written to disk here.
 */
#include "assets.h"

#include <cstdio>
#include <functional>

#include "device_dims.h"
#include "model/part_table.h"
#include "models.h"
#include "textures.h"

using namespace tzo::gizmod;

bool buildAssets(const Font& font, AssetFiles& files) {
  std::map<std::string, MeshBuilder> meshes = videoMeshes();
  // Merge keeps the entry already present, so a name used by both models would keep the video
  // mesh.
  meshes.merge(nanoMeshes());
  const Rgb darkWheel = {38, 38, 40}, darkPrint = {200, 200, 204};
  const Rgb lightWheel = {236, 236, 233}, lightPrint = {140, 140, 146};
  // Functions rather than images, so a texture is painted only when a part names it.
  const std::map<std::string, std::function<Image()>> textures = {
      {"duzadi_steel_back/duzadi_steel_back_mask.rgba", [&] { return videoBackMask(font); }},
      {"duzadi_wheel_black/duzadi_wheel_black_color.rgba",
       [&] { return wheelLabels(font, kVideoWheel, darkWheel, darkPrint); }},
      {"duzadi_wheel_white/duzadi_wheel_white_color.rgba",
       [&] { return wheelLabels(font, kVideoWheel, lightWheel, lightPrint); }},
      {"nano_back_mask/nano_back_mask.rgba", [&] { return nanoBackMask(font); }},
      {"nano_wheel_white/nano_wheel_white_color.rgba",
       [&] { return wheelLabels(font, kNanoWheel, lightWheel, lightPrint); }},
      {"nano_wheel_black/nano_wheel_black_color.rgba",
       [&] { return wheelLabels(font, kNanoWheel, darkWheel, darkPrint); }},
      {"nano_cap_top/nano_cap_top_color.rgba", [&] { return nanoCapTop(font); }},
      {"nano_cap_bottom/nano_cap_bottom_color.rgba", [] { return nanoCapBottom(); }},
      {"nano_ports/nano_ports_color.rgba", [] { return nanoPortPalette(); }},
  };
  for (const Part& p : partTable()) {
    auto mesh = meshes.find(p.name);
    if (mesh == meshes.end()) {
      std::fprintf(stderr, "no mesh for part %s\n", p.name.c_str());
      // Entries of earlier parts stay in files, so the caller must not use it after false.
      return false;
    }
    files[p.name + "/" + p.name + ".obj"] = toObj(mesh->second, p.name);
    if (p.texture.empty()) continue;
    auto tex = textures.find(p.texture);
    if (tex == textures.end()) {
      std::fprintf(stderr, "no texture %s for part %s\n", p.texture.c_str(), p.name.c_str());
      return false;
    }
    // Parts sharing a texture repaint it and overwrite the same key.
    files[p.texture] = encodeRgba(tex->second());
  }
  return true;
}
