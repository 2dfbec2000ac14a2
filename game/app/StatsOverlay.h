#pragma once
// The figures on screen: F3 shows and hides a corner panel that reads engine::Stats over the last
// second, refreshed four times a second. It lives across scene loads.
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

class StatsOverlay {
 public:
  // Once per frame, after the frame ran: handles the key and refreshes the text.
  void Tick();
  void SetShown(bool shown);
  bool shown() const { return _shown; }

 private:
  void Build();
  engine::Ref<engine::GameObject> _root;
  engine::Ref<engine::Text> _text;
  bool _shown = false;
  double _nextRefresh = 0.0;
};
