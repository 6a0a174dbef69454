// The whole asset directory of both players in memory: relative path to file bytes.
#pragma once

#include <map>
#include <string>

#include "raster.h"

using AssetFiles = std::map<std::string, std::string>;

// Every part's mesh (NAME/NAME.obj) and every texture the part table names. False, after one line
// on standard error, when a part of the table has no mesh or texture here.
bool buildAssets(const Font& font, AssetFiles& files);
