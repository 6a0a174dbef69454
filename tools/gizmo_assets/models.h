// The meshes of both players, by part name (the names of the part table).
#pragma once

#include <map>
#include <string>

#include "mesh_builder.h"

std::map<std::string, MeshBuilder> videoMeshes();
std::map<std::string, MeshBuilder> nanoMeshes();

// The wheel, its well and the centre button of either model, shared by both builders.
struct WheelDims;
MeshBuilder wheelMesh(const WheelDims& w, double wheelY, double face, double recess, double thickness);
MeshBuilder wellMesh(const WheelDims& w, double wheelY, double face, double depth);
MeshBuilder centerMesh(const WheelDims& w, double wheelY, double face, double recess, double travel);
