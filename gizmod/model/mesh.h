// Triangle meshes on the GPU: the OBJ subset the asset files use, and the screen-window quad.
// Vertices are interleaved, 32 bytes each: position (location 0), normal (1), texture coordinate (2).
#pragma once

#include <GLES3/gl3.h>

#include <string>
#include <vector>

#include "geo.h"

namespace tzo::gizmod {

struct Mesh {
  GLuint vao = 0;
  GLuint vbo = 0;
  GLsizei count = 0;  // vertices, three per triangle
};

inline constexpr int kFloatsPerVertex = 8;

// Reads an OBJ text into triangle-list vertices (8 floats each, in file order, nothing shared).
// Positions ("v "), normals ("vn") and texture coordinates ("vt") whose numbers do not all convert
// are skipped, as are faces that are not exactly one triangle with v/vt/vn on every corner and
// every other statement. A corner index that is not between 1 and the count read so far, or no
// triangle at all, refuses the whole text: false, with the reason (and line) in `error`.
bool parseObj(const std::string& text, std::vector<float>& vertices, std::string& error);

// A new vertex array and buffer holding `vertices` (8 floats each), attributes 0, 1, 2 enabled.
Mesh uploadMesh(const std::vector<float>& vertices);

// The largest mesh file read: some 250 times the largest part's (under 300 KB); past it a file is
// no mesh of ours.
inline constexpr size_t kMeshCap = 64u << 20;

// Reads and parses an OBJ file: only a regular file of at most kMeshCap bytes, opened without
// blocking (a FIFO is refused at once). False with the reason, e.g. "cannot read (is a FIFO, not a
// regular file)".
bool readObjFile(const std::string& path, std::vector<float>& vertices, std::string& error);

// readObjFile, then uploads the vertices into `mesh`. On failure prints one line naming the file
// and the reason, and leaves `mesh` alone.
bool loadObj(const std::string& path, Mesh& mesh);

// Two triangles over the window of `g`, 0.08 mm in front of the face, facing +z, texture
// coordinates 0..1 from the lower left corner.
std::vector<float> windowQuadVertices(const Geo& g);
Mesh makeWindowQuad(const Geo& g);

// Deletes the vertex array and buffer and resets the record.
void freeMesh(Mesh& mesh);

}  // namespace tzo::gizmod
