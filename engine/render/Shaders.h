#pragma once
// The renderer's three programs. Bodies are written once in the subset of GLSL that both
// desktop 3.30 core and ES 3.00 accept; only the prelude differs.
#include <string>
#include <string_view>

namespace engine::render::Shaders {

enum class Dialect { Desktop330, Es300 };
enum class Stage { Vertex, Fragment };

// Prepends the #version line (and ES precision defaults) to a body.
std::string Compose(Dialect dialect, Stage stage, std::string_view body);

extern const char* const kLitVertex;  // the uber-shader: lit/unlit, texture, fog, shadow
extern const char* const kLitFragment;
extern const char* const kShadowVertex;  // depth only, for the directional light's map
extern const char* const kShadowFragment;
extern const char* const kSpriteVertex;  // interface quads
extern const char* const kSpriteFragment;

}  // namespace engine::render::Shaders
