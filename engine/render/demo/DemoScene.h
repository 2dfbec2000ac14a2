#pragma once
// A small yard of crates, barrels, walls and soldier stand-ins, plus a HUD and a shop-style
// preview drawn through a render texture: everything the renderer offers in one frame.
#include "engine/render/Renderer.h"

namespace demo {

class DemoScene {
 public:
  bool Load(engine::render::Renderer& renderer, bool shadows);
  // Draws one frame at `seconds` into the window-sized target.
  void Frame(engine::render::Renderer& renderer, double seconds, int width, int height);

 private:
  struct Prop {
    engine::render::MeshHandle mesh;
    engine::render::Material material;
    glm::mat4 model;
    std::uint32_t layerBit = 1u;
  };
  void Add(engine::render::MeshHandle mesh, const engine::render::Material& m, const glm::mat4& model,
           std::uint32_t layerBit = 1u);
  void BuildHud(double seconds, int width, int height);

  std::vector<Prop> _props;
  engine::render::MeshHandle _cube, _sphere, _capsule, _cylinder, _plane, _quad;
  engine::render::TextureHandle _panel, _previewTexture;
  engine::render::RenderTextureHandle _preview;
  engine::render::SpriteBatch _hud;
};

}  // namespace demo
