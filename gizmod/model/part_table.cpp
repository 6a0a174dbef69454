/*
 * Holds the constant list of parts and turns it into the records that loadModel fills. partTable
 * copies the rows in order, so the row order decides both loading and drawing order, and it
 * derives the movement flags from the names. meshPath builds the mesh file's path from the same
 * name, which therefore ties a row to its asset directory.
 */
#include "part_table.h"

namespace tzo::gizmod {

namespace {

// Plain pointers and numbers let kRows be constexpr; the strings and GL names of Part are made at
// run time. Rows are initialised by position, so the field order here must match them.
struct Row {
  const char* model;
  const char* name;
  const char* finish;
  const char* texture;
  Material mat;
  float r, g, b;
  bool finishTint;
};

// A texture is spelled out because it need not lie in the part's own directory: nano_back_silver
// takes its mask from nano_back_mask.
constexpr Row kRows[] = {
    {"video", "duzadi_steel_back", "", "duzadi_steel_back/duzadi_steel_back_mask.rgba", Material::EngravedSteel, 0.9f, 0.9f, 0.9f,
     false},
    {"video", "duzadi_steel_edge", "", "", Material::PolishedSteel, 0.9f, 0.9f, 0.9f, false},
    {"video", "duzadi_ports", "", "", Material::Ports, 0.03f, 0.03f, 0.035f, false},
    {"video", "duzadi_plate_black", "black", "", Material::ClearCoatPlastic, 0.004f, 0.004f, 0.0045f, false},
    {"video", "duzadi_plate_white", "white", "", Material::ClearCoatPlastic, 0.86f, 0.86f, 0.84f, false},
    {"video", "duzadi_well_black", "black", "", Material::Well, 0.002f, 0.002f, 0.002f, false},
    {"video", "duzadi_well_white", "white", "", Material::Well, 0.25f, 0.25f, 0.24f, false},
    {"video", "duzadi_wheel_black", "black", "duzadi_wheel_black/duzadi_wheel_black_color.rgba", Material::ClickWheel, 1, 1, 1,
     false},
    {"video", "duzadi_wheel_white", "white", "duzadi_wheel_white/duzadi_wheel_white_color.rgba", Material::ClickWheel, 1, 1, 1,
     false},
    {"video", "duzadi_center_black", "black", "", Material::ClearCoatPlastic, 0.004f, 0.004f, 0.0045f, false},
    {"video", "duzadi_center_white", "white", "", Material::ClearCoatPlastic, 0.86f, 0.86f, 0.84f, false},
    {"nano", "nano_shell_silver", "", "", Material::Aluminium, 1, 1, 1, true},
    {"nano", "nano_back_silver", "", "nano_back_mask/nano_back_mask.rgba", Material::EngravedAluminium, 1, 1, 1, true},
    {"nano", "nano_center_silver", "", "", Material::Aluminium, 1, 1, 1, true},
    {"nano", "nano_wheel_white", "white", "nano_wheel_white/nano_wheel_white_color.rgba", Material::ClickWheel, 1, 1, 1, false},
    {"nano", "nano_wheel_black", "black", "nano_wheel_black/nano_wheel_black_color.rgba", Material::ClickWheel, 1, 1, 1, false},
    {"nano", "nano_cap_top", "", "nano_cap_top/nano_cap_top_color.rgba", Material::EndCap, 1, 1, 1, false},
    {"nano", "nano_cap_bottom", "", "nano_cap_bottom/nano_cap_bottom_color.rgba", Material::EndCap, 1, 1, 1, false},
    {"nano", "nano_ports", "", "nano_ports/nano_ports_color.rgba", Material::PalettePorts, 1, 1, 1, false},
    {"nano", "nano_well", "", "", Material::Well, 0.002f, 0.002f, 0.002f, false},
};

}  // namespace

std::vector<Part> partTable() {
  std::vector<Part> parts;
  for (const Row& row : kRows) {
    Part p;
    p.model = row.model;
    p.name = row.name;
    p.finish = row.finish;
    p.texture = row.texture;
    p.mat = row.mat;
    p.base[0] = row.r;
    p.base[1] = row.g;
    p.base[2] = row.b;
    p.finishTint = row.finishTint;
    // A substring match, so naming a part is enough to make it move: nano_wheel_white sets
    // `wheel`, while duzadi_well_black sets neither flag. `mesh` and `tex` keep their zero
    // defaults, which mean nothing to free.
    p.wheel = p.name.find("wheel") != std::string::npos;
    p.center = p.name.find("center") != std::string::npos;
    parts.push_back(p);
  }
  return parts;
}

std::string meshPath(const std::string& dir, const Part& part) {
  // With dir "assets", nano_well gives "assets/nano_well/nano_well.obj".
  return dir + "/" + part.name + "/" + part.name + ".obj";
}

}  // namespace tzo::gizmod
