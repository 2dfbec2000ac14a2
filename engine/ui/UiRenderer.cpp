/*
 * Draws a UiBatch through the renderer's sprite pass and caches GPU textures for it. Draw walks
 * the runs, gets a handle for each from Resolve, and passes the run's quads on under its clip.
 * Resolve uploads a texture on first use, after a change or when its handle is no longer alive,
 * and stamps the entry with the draw count. Forget uses that stamp to free entries that went
 * unused. The cache owns its handles and the destructor destroys them, so the renderer must
 * outlive this object.
 */
#include "engine/ui/UiRenderer.h"

#include "engine/text/TextSystem.h"
#include "engine/ui/Sprite.h"

namespace engine {
namespace {
// Textures not drawn for this many frames are freed (their image may be gone).
constexpr long long kForgetAfter = 600;
}  // namespace

UiRenderer::~UiRenderer() {
  for (auto& [k, e] : _images) _renderer->DestroyTexture(e.texture);
  for (auto& [k, e] : _pages) _renderer->DestroyTexture(e.texture);
}

render::TextureHandle UiRenderer::Resolve(const UiTextureKey& key) {
  switch (key.kind) {
    case UiTextureKey::Kind::White: return {};
    // The low half is the index, the high half the generation: 0x0000000300000007 becomes index 7,
    // generation 3.
    case UiTextureKey::Kind::External: return {std::uint32_t(key.id), std::uint32_t(key.id >> 32)};
    case UiTextureKey::Kind::Image: {
      auto* tex = static_cast<const Texture2D*>(key.source);
      Entry& e = _images[key.id];
      e.lastUsed = _draws;
      // The version catches changed pixels, IsAlive a handle the renderer no longer knows; either
      // way the CPU pixels are uploaded again.
      if (e.texture && e.version == tex->version && _renderer->IsAlive(e.texture)) return e.texture;
      if (e.texture) _renderer->DestroyTexture(e.texture);
      render::TextureData data;
      data.width = tex->width;
      data.height = tex->height;
      data.pixels = tex->pixels;
      render::TextureDef def;
      def.filter = render::TextureFilter::Bilinear;
      def.wrap = render::TextureWrap::Clamp;
      def.mipmaps = false;
      e.texture = _renderer->CreateTexture(data, def);
      e.version = tex->version;
      return e.texture;
    }
    case UiTextureKey::Kind::GlyphPage: {
      auto* sys = const_cast<TextSystem*>(static_cast<const TextSystem*>(key.source));
      int index = int(key.id);
      // An index outside the atlas yields the empty handle, the same one White uses.
      if (index < 0 || index >= sys->Atlas().PageCount()) return {};
      const AtlasPage& page = sys->Atlas().Page(index);
      Entry& e = _pages[key.id];
      e.lastUsed = _draws;
      bool alive = e.texture && _renderer->IsAlive(e.texture);
      // A page that changed size cannot be patched in place, so it gets a new texture.
      if (!alive || e.width != page.width || e.height != page.height) {
        if (e.texture) _renderer->DestroyTexture(e.texture);
        render::TextureData data;
        data.width = page.width;
        data.height = page.height;
        data.format = render::PixelFormat::R8;
        data.pixels = page.pixels;
        render::TextureDef def;
        def.filter = render::TextureFilter::Bilinear;
        def.wrap = render::TextureWrap::Clamp;
        def.mipmaps = false;
        e.texture = _renderer->CreateTexture(data, def);
        e.width = page.width;
        e.height = page.height;
      } else if (e.version != page.version && !page.dirty.IsEmpty()) {
        const AtlasRect& d = page.dirty;
        // Packs the rows of the dirty rectangle back to back. In a page 512 wide with the
        // rectangle at x 10, y 4, the first row starts at byte 4 * 512 + 10 = 2058.
        _scratch.resize(std::size_t(d.width) * std::size_t(d.height));
        for (int y = 0; y < d.height; ++y)
          std::copy_n(page.pixels.data() + std::size_t(d.y + y) * std::size_t(page.width) + std::size_t(d.x),
                      std::size_t(d.width), _scratch.data() + std::size_t(y) * std::size_t(d.width));
        _renderer->UpdateTexture(e.texture, d.x, d.y, d.width, d.height, _scratch.data());
      }
      e.version = page.version;
      sys->Atlas().ClearDirty(index);
      return e.texture;
    }
  }
  return {};
}

void UiRenderer::Forget(long long olderThan) {
  for (auto* map : {&_images, &_pages})
    for (auto it = map->begin(); it != map->end();) {
      if (it->second.lastUsed < olderThan) {
        _renderer->DestroyTexture(it->second.texture);
        it = map->erase(it);
      } else {
        ++it;
      }
    }
}

void UiRenderer::Draw(const UiBatch& batch, render::RenderTextureHandle target) {
  ++_draws;
  _sprites.Begin(batch.targetWidth(), batch.targetHeight());
  const auto& verts = batch.vertices();
  for (const UiRun& run : batch.runs()) {
    render::TextureHandle tex = Resolve(run.texture);
    _sprites.PushClip({run.clip.x, run.clip.y, run.clip.width, run.clip.height});
    for (std::uint32_t q = run.firstQuad; q < run.firstQuad + run.quadCount; ++q) {
      render::SpriteVertex c[4];
      for (int k = 0; k < 4; ++k) {
        const UiVertex& v = verts[std::size_t(q) * 4 + std::size_t(k)];
        c[k] = {v.position, v.uv, v.color};
      }
      _sprites.AddQuad(c, tex);
    }
    _sprites.PopClip();
  }
  _renderer->DrawSprites(_sprites, target);
  // Runs once per 600 draws, after the sprites are submitted. Draw 1200 frees entries last used
  // before draw 600, so an idle texture lives on for 601 to 1200 draws.
  if (_draws % kForgetAfter == 0) Forget(_draws - kForgetAfter);
}

}  // namespace engine
