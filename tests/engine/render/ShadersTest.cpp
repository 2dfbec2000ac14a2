/*
 * Checks the shader sources as plain text, with no GL context: the shared bodies must avoid
 * desktop-only words, and a composed source must open with its dialect's version line.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/render/Shaders.h"

namespace Shaders = engine::render::Shaders;

namespace {
// Phones run GLSL ES 3.00: desktop-only words in a body would only fail there, at startup.
TEST(ShadersTest, BodiesStayInsideTheEs3Subset) {
  const char* const bodies[] = {Shaders::kLitVertex,      Shaders::kLitFragment,  Shaders::kShadowVertex,
                                Shaders::kShadowFragment, Shaders::kSpriteVertex, Shaders::kSpriteFragment};
  // The search is by substring, so a word inside a comment or a longer identifier fails too. The
  // trailing space on the last two keeps longer names such as "attributes" from matching.
  const char* const desktopOnly[] = {"#version",        "gl_FragColor", "texture2D", "shadow2D",
                                     "noperspective",   "double",       "dvec",      "textureGather",
                                     "gl_ClipDistance", "attribute ",   "varying "};
  for (const char* body : bodies)
    for (const char* word : desktopOnly) EXPECT_EQ(std::string(body).find(word), std::string::npos) << word;
}

TEST(ShadersTest, PreludeMatchesDialect) {
  const std::string desk = Shaders::Compose(Shaders::Dialect::Desktop330, Shaders::Stage::Fragment, "void main(){}");
  const std::string es = Shaders::Compose(Shaders::Dialect::Es300, Shaders::Stage::Fragment, "void main(){}");
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(desk.rfind("#version 330 core\n", 0), 0u);
  EXPECT_EQ(es.rfind("#version 300 es\n", 0), 0u);
  EXPECT_NE(es.find("precision mediump float;"), std::string::npos);  // ES fragments have no default
}
}  // namespace
