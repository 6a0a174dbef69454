// What our overlay application does with the runtime's settings, as overlay applications do at
// start: reads a setting of the runtime's, meets the error for a key nobody set, writes its own.
#pragma once

#include <string>

// Prints one line: "settings: supersampleScale 1, unknown key VRSettingsError_..., wrote
// tzo_overlay_app/lastKey KEY: VRSettingsError_None".
void readAndWriteSettings(const std::string& key);
