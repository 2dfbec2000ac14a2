// move-to: the scripted player walks to an object along the navigation mesh through the same
// movement input a person uses (turn toward the next corner, push forward).
#include <fmt/format.h>

#include "engine/automation/ScriptDriver.h"
#include "engine/core/Time.h"
#include "engine/nav/Navigation.h"
#include "platform/fps/FPController.h"
#include "platform/fps/FpsInput.h"

namespace platform::fps {

using Step = engine::ScriptDriver::Step;
using Args = engine::ScriptDriver::Args;

// Adds the move-to command. It plans the path once, then a wait condition steers the player on
// each poll, and a final step turns the outcome into success or failure.
void RegisterNavAutomation() {
  engine::ScriptDriver::Get().RegisterCommand("move-to", 1, 1, "move-to PATH", [](const Args& a) {
    FPController* player = FPController::Local();
    if (!player) return Step::Failed("move-to: no first-person player is active");
    engine::GameObject* target = engine::ScriptDriver::FindAny(a[0]);
    if (!target) return Step::Failed("move-to: no object '" + a[0] + "'");
    engine::nav::NavMeshSurface* s = engine::nav::NavMeshSurface::Current();
    if (!s || !s->mesh()) return Step::Failed("move-to: this scene has no navigation mesh");
    // Shared by the wait condition and the final step, both of which run after this handler
    // returns. The count starts at corner 1 because corner 0 is where the path begins.
    struct Walk {
      engine::Ref<FPController> player;
      std::vector<glm::vec3> corners;
      std::size_t next = 1;
      double until = 0;
      bool arrived = false;
      glm::vec3 lastPos{0.0f};
      double stuckSince = 0;
    };
    auto w = std::make_shared<Walk>();
    w->player = player;
    glm::vec3 from = player->transform()->position();
    if (!s->mesh()->FindPath(from, target->transform()->position(), w->corners) || w->corners.size() < 2)
      return Step::Failed(fmt::format("move-to: no way on the navigation mesh to '{}'", a[0]));
    float length = 0;
    for (std::size_t i = 1; i < w->corners.size(); ++i) length += glm::distance(w->corners[i - 1], w->corners[i]);
    // A 15 m path allows 15 / 1.5 + 5 = 15 s.
    w->until = engine::Time::time + length / 1.5 + 5.0;  // a slow walk and some slack
    w->lastPos = from;
    w->stuckSince = engine::Time::time;
    std::string name = a[0];
    return Step::WaitUntil([w] {
             FPController* p = w->player.Get();
             // Ends the wait if the player is gone; arrived stays false, so the command fails.
             if (!p) return true;
             glm::vec3 pos = p->transform()->position();
             auto flat = [](glm::vec3 x, glm::vec3 y) { return glm::length(glm::vec2(x.x - y.x, x.z - y.z)); };
             // The loop can pass several close corners in one poll. Distance ignores height, and
             // the last corner has the wider radius, 0.5 against 0.35.
             while (w->next < w->corners.size() &&
                    flat(pos, w->corners[w->next]) < (w->next + 1 == w->corners.size() ? 0.5f : 0.35f))
               ++w->next;
             // Tested before the deadline, so reaching the goal on the final poll still counts.
             if (w->next >= w->corners.size()) {
               w->arrived = true;
               return true;
             }
             if (engine::Time::time >= w->until) return true;
             glm::vec3 c = w->corners[w->next];
             // Aims at the player's own eye height rather than the corner's, so slopes do not tilt
             // the view.
             p->AimAt({c.x, pos.y + p->eyeHeight, c.z});
             // A nudge lasts one frame, so it is renewed on each poll and walking stops by itself
             // when the wait ends.
             FpsInput::Scripted().Nudge("Vertical", 1.0f);
             return false;
           })
        .Then([w, name] {
          if (w->arrived) return Step::Ok();
          // Without a player there is no position to report, so the message shows the origin.
          glm::vec3 at = w->player ? w->player->transform()->position() : glm::vec3(0.0f);
          return Step::Failed(fmt::format("move-to: did not reach '{}' in time (stopped at {:.1f}, {:.1f}, {:.1f})",
                                          name, at.x, at.y, at.z));
        });
  });
}

}  // namespace platform::fps
