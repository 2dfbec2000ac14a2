#pragma once
// Every window is built once per scene and then only moved, opened and closed.
#include <map>
#include <string>
#include <vector>

#include "engine/core/RuntimeOnly.h"
#include "game/core/UIBaseWindow.h"

class UIWindowManager {
 public:
  static UIWindowManager& GetInstance();
  // The window of `uiType`, created (inactive, in no layer) on first use or when the cached one
  // went with its scene. nullptr when its template is missing.
  UIBaseWindow* GetWindow(UIType uiType);

  std::map<UIType, engine::Ref<UIBaseWindow>> allWindowDic;
  // Why the last build of `uiType` failed, or nullptr when it did not.
  const std::string* BuildFailure(UIType uiType) const;

 private:
  UIBaseWindow* Fail(UIType uiType, std::string why);
  std::map<UIType, std::string> _buildFailures;
};

// One layer of screens: an object with a stack of the windows it shows.
class GameUIRoot : public engine::Component {
  VELMAR_COMPONENT(GameUIRoot)
 public:
  const std::vector<engine::Ref<UIBaseWindow>>& WindowStack() const { return *_windowStack; }
  void Push(UIType type, bool onEnter);
  void Pop(bool onExit);
  void Clear();
  void SetCameraBlurRadius(UIType uiType);

 private:
  engine::RuntimeOnly<std::vector<engine::Ref<UIBaseWindow>>> _windowStack;  // top last
};
