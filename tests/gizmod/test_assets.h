// A minimal asset directory for gizmod's tests: one small box per part of the table (the shell and
// edge parts the size of their model, the others small blocks on its face), no textures.
#pragma once

#include <string>

// Writes DIR/NAME/NAME.obj for every part; false when a file cannot be written.
bool writeTestAssets(const std::string& dir);
