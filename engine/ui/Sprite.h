#pragma once
// Interface images as assets. A PNG loads as a Texture2D (CPU pixels, kept so headless runs and
// hit tests need no GL; the renderer side uploads it on first draw) and as a Sprite over the
// whole image, with the border for slicing from the sidecar "<name>.sprite.json":
//   { "border": [left, bottom, right, top], "pixelsPerUnit": 100 }   (pixels; both optional)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/Resources.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Texture2D : public Asset {
 public:
  Texture2D();
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;                 // RGBA8, top row first
  std::uint64_t serial() const { return _serial; }  // unique per texture for the process
  std::uint32_t version = 0;                        // bump after changing pixels so the GPU copy is refreshed

  // Decodes a PNG file; nullptr with `why` filled when it cannot be read (the caller reports it).
  static std::shared_ptr<Texture2D> LoadPng(const std::string& file, std::string* why = nullptr);
  static std::shared_ptr<Texture2D> Solid(int width, int height, std::uint32_t rgba);

 private:
  std::uint64_t _serial;
};

class Sprite : public Asset {
 public:
  std::shared_ptr<Texture2D> texture;
  Rect rect;               // region of the texture, pixels, x from the left and y from the top
  glm::vec4 border{0.0f};  // left, bottom, right, top, pixels; slicing keeps them unstretched
  float pixelsPerUnit = 100.0f;

  // A sprite over the whole texture.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, glm::vec4 border = glm::vec4(0.0f));
};

// Loaders of Texture2D and Sprite for "png" resources. Safe to call more than once.
void RegisterUiAssetLoaders();

}  // namespace engine
