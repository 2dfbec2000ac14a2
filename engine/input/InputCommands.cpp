/*
 * Turns script text into synthetic key and mouse events through four registered commands. Handlers
 * check their numbers before injecting anything and answer with a finished or failed step. The
 * timed press is the one that spans frames: it presses at once, then hands back a wait step whose
 * predicate releases the key when the hold is over.
 */
#include "engine/input/InputCommands.h"
#include "engine/core/Parse.h"

#include <cmath>
#include <string>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

namespace engine {
namespace {
using Step = ScriptDriver::Step;
using Args = ScriptDriver::Args;

Step UnknownKey(const std::string& name) {
  return Step::Failed("no key named '" + name + "' (try a letter, a digit, space, escape, enter, shift, up)");
}
}  // namespace

void RegisterInputCommands() {
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("key", 1, 2, "key NAME [SECONDS]", [](const Args& a) {
    double seconds = 0.0;
    if (a.size() > 1 && (!ParseDouble(a[1], seconds) || seconds < 0))
      return Step::Failed("key needs seconds, not '" + a[1] + "'");
    if (!Input::InjectKey(a[0], true)) return UnknownKey(a[0]);
    // Held for at least one frame, so a zero hold still reads as a press.
    std::string name = a[0];
    // Frame and deadline are both taken at the press: pressed in frame 100 at time 2.0 for 0.5
    // seconds, the key goes up in the first frame after 100 whose time has reached 2.5.
    long long pressed = Time::frameCount;
    double until = Time::time + seconds;
    return Step::WaitUntil([name, pressed, until] {
      // The small tolerance lets a clock that stops a rounding error short of the deadline count
      // as there, instead of holding for another frame.
      if (Time::frameCount <= pressed || Time::time + 1e-9 < until) return false;
      Input::InjectKey(name, false);
      return true;
    });
  });
  d.RegisterCommand("key-down", 1, 1, "key-down NAME",
                    [](const Args& a) { return Input::InjectKey(a[0], true) ? Step::Ok() : UnknownKey(a[0]); });
  d.RegisterCommand("key-up", 1, 1, "key-up NAME",
                    [](const Args& a) { return Input::InjectKey(a[0], false) ? Step::Ok() : UnknownKey(a[0]); });
  d.RegisterCommand("mouse-move", 2, 2, "mouse-move DX DY", [](const Args& a) {
    double dx, dy;
    if (!ParseDouble(a[0], dx) || !ParseDouble(a[1], dy))
      return Step::Failed("mouse-move needs two numbers, not '" + a[0] + " " + a[1] + "'");
    Input::InjectMouseMove({float(dx), float(dy)});
    return Step::Ok();
  });
}

}  // namespace engine
