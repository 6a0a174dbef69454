// Used only while the build has no sim GPU backend: no render target is ever live.
extern "C" bool tzoSimReadBack(int) { return false; }
