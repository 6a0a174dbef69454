// The status file and status line. This is the loop's seam for them: the published layout and
// every field of the line come with the status module, which replaces these two bodies.
#include "process/status.h"

#include "process/vitrd.h"

void writeOut(Vitrd& v, bool) { v.lastWriteNs = monoNowNs(); }

void printStatusLine(Vitrd&, double) {}
