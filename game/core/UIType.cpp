/*
 * Holds one table of screen names and uses it in both directions, for ToString and UITypeFromName.
 * The prefab paths are made from the same names, so renaming an entry changes both the word a
 * script must use and the resource that is loaded.
 */
#include "game/core/UIType.h"

#include "engine/core/EnumNames.h"

namespace {
constexpr auto kNames = engine::MakeEnumNames<UIType>({
    {UIType::UnKnown, "UnKnown"},
    {UIType::StartGame, "StartGame"},
    {UIType::GameMenu, "GameMenu"},
    {UIType::Loading, "Loading"},
    {UIType::MapChoosePlane, "MapChoosePlane"},
    {UIType::ShopPlane, "ShopPlane"},
    {UIType::Setting, "Setting"},
    {UIType::MoreGame, "MoreGame"},
    {UIType::LeaderBoard, "LeaderBoard"},
    {UIType::SelfProfile, "SelfProfile"},
    {UIType::Settlement, "Settlement"},
    {UIType::GamePlane, "GamePlane"},
    {UIType::RatePlane, "RatePlane"},
    {UIType::SignInPlane, "SignInPlane"},
    {UIType::LuckDrawPlane, "LuckDrawPlane"},
    {UIType::QuitGame, "QuitGame"},
});
}  // namespace

std::string_view ToString(UIType type) { return kNames.Name(type); }
std::optional<UIType> UITypeFromName(std::string_view name) { return kNames.Parse(name); }

const std::map<UIType, std::string>& UIResourceDefines::windowPrefabPathDic() {
  // Built once, on the first call. The loop counts from 1 up to QuitGame, so a type with a higher
  // value would get no path.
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
  // A type outside the table gives an empty string, which GetWindowPrefab turns into null.
  return it == dic.end() ? std::string() : std::string(UIRelativePath) + it->second;
}
