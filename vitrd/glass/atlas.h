// The shelf packer that hands out slab cells in the rows of a surface's texture below its backdrop.
// Shelves are horizontal bands separated by 2 rows; cells on a shelf are separated by 2 columns.
#pragma once

#include <cstddef>
#include <vector>

namespace tzo::vitrd {

struct Atlas {
  struct Cell {
    int x = 0, w = 0;  // a cell spans its shelf's top row and the requested height
  };
  struct Shelf {
    int y = 0, h = 0;
    std::vector<Cell> cells;  // sorted by x
  };

  int width = 0;
  int top = 0, bottom = 0;  // the rows packed into: top..bottom
  int tallest = 0;          // tallest request that fitted the atlas height; kept across resets
  std::vector<Shelf> shelves;

  // Drops every shelf and starts one empty shelf over top..bottom (none when top is not below it).
  void reset(int width, int top, int bottom);
  // A cell of w x h: its x and y, or false.
  bool alloc(int w, int h, int& x, int& y);
  // Frees the cell at x on the shelf at row y, merging a shelf left empty with empty neighbours.
  void release(int x, int y);
  // Shrinks the empty shelf `index` to h rows and starts a new empty shelf with the rest, unless the
  // rest would be 3 rows or fewer.
  void split(size_t index, int h);
};

}  // namespace tzo::vitrd
