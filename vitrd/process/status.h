// The status the daemon publishes: the status file (rewritten whole) and the five-second line.
#pragma once

struct Vitrd;

// Writes the status file; `exiting` marks the final write at shutdown. Sets lastWriteNs.
void writeOut(Vitrd& v, bool exiting);

// Prints the status line for the `seconds` since the previous one.
void printStatusLine(Vitrd& v, double seconds);
