#include "game/core/UIType.h"

std::string_view ToString(UIType type) {
  static constexpr std::string_view k[] = {"UnKnown",       "StartGame",   "GameMenu",    "Loading",
                                           "MapChoosePlane", "ShopPlane",   "Setting",     "MoreGame",
                                           "LeaderBoard",    "SelfProfile", "Settlement",  "GamePlane",
                                           "RatePlane",      "SignInPlane", "LuckDrawPlane", "QuitGame"};
  auto i = static_cast<std::size_t>(type);
  return i < std::size(k) ? k[i] : std::string_view{};
}

const std::map<UIType, std::string>& UIResourceDefines::windowPrefabPathDic() {
  static const std::map<UIType, std::string> dic = [] {
    std::map<UIType, std::string> d;
    for (int i = 1; i <= static_cast<int>(UIType::QuitGame); ++i) d[UIType(i)] = std::string(ToString(UIType(i)));
    return d;
  }();
  return dic;
}

std::string UIResourceDefines::GetUIPrefabPath(UIType type) {
  auto& dic = windowPrefabPathDic();
  auto it = dic.find(type);
  return it == dic.end() ? std::string() : std::string(UIRelativePath) + it->second;
}
