/*
 * Deletes a render target's GL objects; a repeated call finds zeros and deletes nothing.
 */
#include "gpu/target.h"

#include <GLES3/gl3.h>

namespace tzo::vitrd {

void Target::release() {
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  if (texture) glDeleteTextures(1, &texture);
  *this = Target{};
}

}  // namespace tzo::vitrd
