#pragma once
// The screen types and where their templates live.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

enum class UIType : std::int32_t {
  UnKnown = 0,
  StartGame = 1,
  GameMenu = 2,
  Loading = 3,
  MapChoosePlane = 4,
  ShopPlane = 5,
  Setting = 6,
  MoreGame = 7,
  LeaderBoard = 8,
  SelfProfile = 9,
  Settlement = 10,
  GamePlane = 11,
  RatePlane = 12,
  SignInPlane = 13,
  LuckDrawPlane = 14,
  QuitGame = 15,
};

// "ShopPlane"; "" for a value that is not a member.
std::string_view ToString(UIType type);
std::optional<UIType> UITypeFromName(std::string_view name);

class UIResourceDefines {
 public:
  static constexpr std::string_view UIRelativePath = "UIInterface/";
  static const std::map<UIType, std::string>& windowPrefabPathDic();
  // "UIInterface/ShopPlane"; empty for UnKnown.
  static std::string GetUIPrefabPath(UIType type);
};
