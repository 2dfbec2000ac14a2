#pragma once
// What the game asks of the device's frame pacing and graphics, and the application going to and
// coming back from the background.
#include <functional>

namespace engine {

class QualitySettings {
 public:
  static inline int targetFrameRate = 60;  // frames per second the window's loop holds to; 0 or less: uncapped
  static inline int level = 2;             // graphics quality, 0 lowest; 1 and below draws no shadows
};

class ApplicationFocus {
 public:
  // `fn(paused)`: true when the application goes to the background, false when it comes back.
  static int AddListener(std::function<void(bool)> fn);
  static void RemoveListener(int id);
  // The window (or a script) reports the change; repeated reports of the same state are dropped.
  static void Notify(bool paused);
  static bool paused();
};

}  // namespace engine
