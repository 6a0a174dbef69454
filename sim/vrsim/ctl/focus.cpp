#include "focus.h"

#include "ctl_text.h"
#include "steam_layout.h"

namespace vrsim {

using namespace ctl;

CtlReply focusCommand(Runtime& rt, const std::vector<std::string>& a) {
  int cards = mainWindowCards();
  if (a.size() > 2) return fail("usage: focus [N|next|prev]");
  if (a.size() == 2) {
    float n = 0;
    int to = rt.focusCard;
    if (a[1] == "next")
      to = (rt.focusCard + 1) % cards;
    else if (a[1] == "prev")
      to = (rt.focusCard + cards - 1) % cards;
    else if (parseFloat(a[1], n) && n >= 0 && n < static_cast<float>(cards) && n == static_cast<float>(static_cast<int>(n)))
      to = static_cast<int>(n);
    else
      return fail("focus: a card 0.." + std::to_string(cards - 1) + ", next or prev");
    if (to != rt.focusCard) rt.focusMoves++;
    rt.focusCard = to;
  }
  return done("{\"focus\": " + std::to_string(rt.focusCard) + ", \"cards\": " + std::to_string(cards) +
              ", \"moves\": " + std::to_string(rt.focusMoves) + "}");
}

}  // namespace vrsim
