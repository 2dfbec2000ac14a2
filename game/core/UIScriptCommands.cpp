/*
 * Registers the automation commands that open, close and check windows. Each handler looks up the
 * controller when it runs, so a command acts on the scene of that moment; where both kinds are
 * considered, the start scene's controller comes before the battle's. The controllers' push
 * methods return nothing, so the handlers ask UIWindowManager afterwards whether the screen could
 * be built.
 */
#include "game/core/UIScriptCommands.h"

#include <optional>

#include "engine/automation/ScriptDriver.h"
#include "game/core/GameUtility.h"
#include "game/core/UIMainController.h"
#include "game/core/UIWindowManager.h"

using engine::ScriptDriver;
using Step = ScriptDriver::Step;
using Args = ScriptDriver::Args;

namespace {
// Turns the first argument into a UIType and fails the step on an unknown name, so `f` sees only
// valid types. `f` runs before this returns, which is why the callbacks may capture the arguments
// by reference.
template <class F> Step WithType(const Args& a, F&& f) {
  auto t = UITypeFromName(a[0]);
  if (!t) return Step::Failed("no screen type '" + a[0] + "'");
  return f(*t);
}
}  // namespace

void RegisterWindowScriptCommands() {
  ScriptDriver& d = ScriptDriver::Get();
  d.RegisterCommand("push-window", 1, 1, "push-window TYPE", [](const Args& a) {
    return WithType(a, [&a](UIType t) {
      if (auto* m = UIMainController::GetInstance()) {
        m->Push(t);
      } else if (auto* g = UIGameController::GetInstance()) {
        g->Push(t);
      } else {
        return Step::Failed("no window controller in this scene");
      }
      // Push leaves out a screen that cannot be built without reporting it, so the reason is
      // fetched here.
      if (const std::string* why = UIWindowManager::GetInstance().BuildFailure(t))
        return Step::Failed("the window " + a[0] + " was not opened: " + *why);
      return Step::Ok();
    });
  });
  d.RegisterCommand("pop-window", 0, 0, "pop-window", [](const Args&) {
    if (auto* m = UIMainController::GetInstance()) {
      m->Pop();
    } else if (auto* g = UIGameController::GetInstance()) {
      g->Pop();
    } else {
      return Step::Failed("no window controller in this scene");
    }
    return Step::Ok();
  });
  d.RegisterCommand("popup-push", 1, 1, "popup-push TYPE", [](const Args& a) {
    return WithType(a, [&a](UIType t) {
      auto* m = UIMainController::GetInstance();
      if (!m) return Step::Failed("pop-ups open only in the start scene");
      m->HttpPush(t);
      if (const std::string* why = UIWindowManager::GetInstance().BuildFailure(t))
        return Step::Failed("the pop-up " + a[0] + " was not opened: " + *why);
      return Step::Ok();
    });
  });
  d.RegisterCommand("popup-pop", 0, 0, "popup-pop", [](const Args&) {
    auto* m = UIMainController::GetInstance();
    if (!m) return Step::Failed("pop-ups open only in the start scene");
    m->HttpPop();
    return Step::Ok();
  });
  d.RegisterCommand("expect-window", 1, 1, "expect-window TYPE", [](const Args& a) {
    return WithType(a, [&](UIType t) {
      // Stays UnKnown when there is no controller, so "expect-window UnKnown" passes then as well
      // as on an empty stack.
      UIType top = UIType::UnKnown;
      if (auto* m = UIMainController::GetInstance())
        top = m->GetCurrentUIType();
      else if (auto* g = UIGameController::GetInstance())
        top = g->GetCurrentUIType();
      // UnKnown is exempt from the build check, as it stands for no window.
      if (top == t) {
        // On the stack but never built: the screen a player would see is not there.
        if (const std::string* why = UIWindowManager::GetInstance().BuildFailure(t); why && t != UIType::UnKnown)
          return Step::Failed("the window " + a[0] + " is on top, but its screen could not be built: " + *why);
        return Step::Ok();
      }
      return Step::Failed("expected the window " + a[0] + " on top, found " + std::string(ToString(top)));
    });
  });
  d.RegisterCommand("toast", 1, 1, "toast TEXT", [](const Args& a) {
    GameUtility::CreateDoMoveTips(a[0]);
    return Step::Ok();
  });
}
