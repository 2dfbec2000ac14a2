/*
 * Translates between layer names, layer numbers and bit masks through one shared table of 32
 * names.
 */
#include "engine/core/LayerMask.h"

#include <array>

namespace engine {
namespace {
// Slots not listed, such as 3, hold an empty name until SetLayerName fills them.
std::array<std::string, 32>& Names() {
  static std::array<std::string, 32> n = [] {
    std::array<std::string, 32> a;
    a[0] = "Default";
    a[1] = "TransparentFX";
    a[2] = "Ignore Raycast";
    a[4] = "Water";
    a[5] = "UI";
    return a;
  }();
  return n;
}
}  // namespace

void LayerMask::SetLayerName(int layer, std::string name) {
  if (layer >= 0 && layer < 32) Names()[layer] = std::move(name);
}
int LayerMask::NameToLayer(std::string_view name) {
  for (int i = 0; i < 32; ++i)
    if (!name.empty() && Names()[i] == name) return i;
  return -1;
}
const std::string& LayerMask::LayerToName(int layer) {
  static const std::string kNone;
  return layer >= 0 && layer < 32 ? Names()[layer] : kNone;
}
// Unknown names add no bit. "Water" (4) and "UI" (5) give 16 | 32 = 48.
unsigned LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  unsigned m = 0;
  for (auto n : names)
    if (int l = NameToLayer(n); l >= 0) m |= 1u << l;
  return m;
}
}  // namespace engine
