// The uniform names a shader's text declares, read without the driver: the program's record of
// uniforms is resolved from them, and a name asked for that no stage declares is a misspelling,
// whereas a declared name the compiler dropped as unused is not.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tzo {

// Every name declared by a `uniform` declaration in `source`, array sizes dropped ("uQO[24]" gives
// "uQO"), each name of a comma-separated list, and the members and instance name of a uniform block.
// Comments and preprocessor lines are skipped; names in a branch of #if are all counted.
std::set<std::string> declaredUniforms(std::string_view source);

// The declared name a uniform's GL name stands under: "uShapes[2]" and "uLight.colour" are
// looked for as "uShapes" and "uLight".
std::string_view uniformBaseName(std::string_view name);

}  // namespace tzo
