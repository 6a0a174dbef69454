// `vitrd --selftest phase`: runs the materialize animations against reference curves computed from
// the motion tokens, prints one line per case and the verdict, and needs nothing outside the process.
#pragma once

namespace tzo_motion {

// Prints the self-test's lines; the exit code: 0 when every case stays within 0.002 of its
// reference, else 1.
int runPhaseSelfTest();

}  // namespace tzo_motion
