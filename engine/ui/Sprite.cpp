/*
 * Decodes images into four-byte RGBA pixels, wraps them in sprites, and registers loaders that do
 * both for png resources. The sprite loader gets its texture through Resources, then applies an
 * optional sprite.json that lies beside the image. Bad input ends in an AssetError that names the
 * file and, for a bad setting, its place in the JSON.
 */
#include "engine/ui/Sprite.h"

#include <stb_image.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "engine/core/AssetError.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
// Atomic so that textures created on different threads get different serials. Counting starts at
// 1, so a new texture does not get 0.
std::atomic<std::uint64_t> gNextSerial{1};
}

Texture2D::Texture2D() : _serial(gNextSerial++) {}

std::shared_ptr<Texture2D> Texture2D::LoadPng(const std::string& file, std::string* why) {
  int w = 0, h = 0, n = 0;
  // The final 4 makes the decoder deliver RGBA whatever the file holds; n receives the file's own
  // channel count and is not used.
  stbi_uc* data = stbi_load(file.c_str(), &w, &h, &n, 4);
  if (!data) {
    if (why) *why = stbi_failure_reason() ? stbi_failure_reason() : "unreadable image";
    return nullptr;
  }
  auto t = std::make_shared<Texture2D>();
  t->width = w;
  t->height = h;
  // Widened to size_t before multiplying, as the byte count of a large image can exceed an int.
  // The decoder's buffer is copied here and must then be released with its own function.
  t->pixels.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
  stbi_image_free(data);
  return t;
}

std::shared_ptr<Texture2D> Texture2D::Solid(int width, int height, std::uint32_t rgba) {
  auto t = std::make_shared<Texture2D>();
  t->width = width;
  t->height = height;
  t->pixels.resize(std::size_t(width) * std::size_t(height) * 4);
  for (std::size_t i = 0; i < t->pixels.size(); i += 4) {
    // The colour is packed with red in the highest byte: 0xFF8000FF is written as 255, 128, 0,
    // 255.
    t->pixels[i] = std::uint8_t(rgba >> 24);
    t->pixels[i + 1] = std::uint8_t(rgba >> 16);
    t->pixels[i + 2] = std::uint8_t(rgba >> 8);
    t->pixels[i + 3] = std::uint8_t(rgba);
  }
  return t;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, glm::vec4 border) {
  auto s = std::make_shared<Sprite>();
  // Must come before the move below, which leaves the parameter empty. A null texture gives a
  // rectangle of size zero.
  s->rect = {0, 0, float(texture ? texture->width : 0), float(texture ? texture->height : 0)};
  s->texture = std::move(texture);
  s->border = border;
  return s;
}

void RegisterUiAssetLoaders() {
  Resources::RegisterLoader<Texture2D>({"png"}, [](const ResourceFile& f) -> std::shared_ptr<Asset> {
    std::string why;
    auto t = Texture2D::LoadPng(f.file.string(), &why);
    if (!t) throw AssetError(f.file.string(), "", "cannot decode image: " + why);
    return t;
  });
  Resources::RegisterLoader<Sprite>({"png"}, [](const ResourceFile& f) -> std::shared_ptr<Asset> {
    // Shares the decoded pixels with Load<Texture2D> of the same path.
    auto tex = Resources::LoadOrThrow<Texture2D>(f.logicalPath);
    if (!tex) throw AssetError(f.file.string(), "", "cannot decode image");
    auto s = Sprite::Create(tex);
    if (const ResourceFile* side = Resources::FindFile(f.logicalPath, "sprite.json")) {
      nlohmann::json j = ParseJsonResource(ReadResourceFile(*side), side->file.string());
      if (!j.is_object()) throw AssetError(side->file.string(), "", "expected an object");
      if (auto b = j.find("border"); b != j.end()) {
        if (!b->is_array() || b->size() != 4)
          throw AssetError(side->file.string(), "/border", "expected [left, bottom, right, top]");
        for (int i = 0; i < 4; ++i) {
          // The type is tested first because get<float>() throws the JSON library's own exception
          // on a non-number.
          if (!(*b)[i].is_number() || (*b)[i].get<float>() < 0)
            throw AssetError(side->file.string(), "/border/" + std::to_string(i),
                             "expected a number of pixels, 0 or more");
          s->border[i] = (*b)[i].get<float>();
        }
        // Opposite borders may meet but not overlap: in an image 64 wide, 32 and 32 pass, while 40
        // and 30 are refused.
        if (s->border.x + s->border.z > s->rect.width || s->border.y + s->border.w > s->rect.height)
          throw AssetError(side->file.string(), "/border", "border is larger than the image");
      }
      if (auto p = j.find("pixelsPerUnit"); p != j.end()) {
        if (!p->is_number() || p->get<float>() <= 0)
          throw AssetError(side->file.string(), "/pixelsPerUnit", "expected a positive number");
        s->pixelsPerUnit = p->get<float>();
      }
    }
    return s;
  });
}

}  // namespace engine
