// What the runtime hears about calls it cannot answer as asked. Each says so once per process, as
// one line in vrsim's log (on standard error while no runtime is connected).
#pragma once

namespace vrsim {

// A method of a served interface that vrsim does not simulate, named "Interface::Method".
void notSimulated(const char* method);
// An interface version asked for that this library does not serve.
void noteRefusedVersion(const char* version);
// Any other line for vrsim's log, sent every time.
void noteToRuntime(const char* text);

}  // namespace vrsim
