#pragma once
// Hands the interface batch to the renderer's sprite pass: uploads each image on its first
// draw (and again after its version changes), keeps glyph atlas pages current, and turns the
// runs into sprite runs, one draw call each. The only part of the toolkit that needs GL; it
// also works with a headless renderer.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/ui/UiBatch.h"

namespace engine {

class UiRenderer {
 public:
  explicit UiRenderer(render::Renderer& renderer) : _renderer(&renderer) {}
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Call between the cameras and Renderer::EndFrame.
  void Draw(const UiBatch& batch, render::RenderTextureHandle target = {});
  const render::SpriteBatch& spriteBatch() const { return _sprites; }

 private:
  struct Entry {
    render::TextureHandle texture;
    std::uint32_t version = 0;
    int width = 0, height = 0;
    long long lastUsed = 0;
  };
  render::TextureHandle Resolve(const UiTextureKey& key);
  void Forget(long long olderThan);
  render::Renderer* _renderer;
  render::SpriteBatch _sprites;
  std::unordered_map<std::uint64_t, Entry> _images;  // by texture serial
  std::unordered_map<std::uint64_t, Entry> _pages;   // by atlas page (one text system)
  std::vector<std::uint8_t> _scratch;
  long long _draws = 0;
};

}  // namespace engine
