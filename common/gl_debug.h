// GL checks: every GL error printed as it happens, a uniform name that no shader declares reported
// (program.h), and the GL objects still alive when the context is released (gl_leaks.h). On in
// builds with tests (TZO_GL_CHECKS) and in any build run with TZO_GL_DEBUG=1; otherwise nothing of
// it runs, and a draw pays nothing for it.
#pragma once

#include <GLES3/gl3.h>

#include <string>
#include <string_view>

namespace tzo {

// Whether the checks run, from the build's default and the value of TZO_GL_DEBUG (null when unset).
bool glChecksWanted(bool testBuild, const char* debugVariable);
// The same for this process, decided once.
bool glChecksEnabled();

// The suffix of the debug-output entry points the context has: "" for GLES 3.2's core ones, "KHR"
// for the extension's, null for none.
const char* debugOutputSuffix(const std::string& extensions, const std::string& version);

// "gl error: source <source>, type <type>, id <id>, <message>\n", the message on one line.
std::string glErrorLine(GLenum source, GLenum type, GLuint id, std::string_view message);

// Has the current context print a glErrorLine to standard output for each error of a GL call (the
// compiler's are left to linkProgram's log), synchronously, so the line follows the output of the
// call that failed. A context without debug output prints one line saying so to standard error;
// false then.
bool reportGlErrors(const std::string& extensions, const std::string& version);

}  // namespace tzo
