// `vrsim ctl notifications`: the notifications applications have posted and not removed.
#pragma once

#include "control.h"

namespace vrsim {

CtlReply listNotifications(Runtime& rt);

}  // namespace vrsim
