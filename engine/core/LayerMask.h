#pragma once
#include <string>
#include <string_view>

namespace engine {

// Names for the 32 layers; the game names the ones it uses at start.
class LayerMask {
 public:
  static void SetLayerName(int layer, std::string name);
  static int NameToLayer(std::string_view name);  // -1 when unknown
  static const std::string& LayerToName(int layer);
  static unsigned GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace engine
