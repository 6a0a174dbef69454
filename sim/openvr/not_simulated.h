// What the runtime hears about calls it cannot answer as asked: each line once per connection, in
// vrsim's log (on standard error while no runtime is connected).
#pragma once

#include <string>

namespace vrsim {

// A method of a served interface that vrsim does not simulate, named "Interface::Method".
void notSimulated(const char* method);
// An interface version asked for that this library does not serve.
void noteRefusedVersion(const char* version);
// Any other line for vrsim's log, sent the first time it is noted on this connection.
void noteOnce(const std::string& line);
// A new connection: every line may be sent once more.
void forgetNotes();

}  // namespace vrsim
