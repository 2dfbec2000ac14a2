// Renders the demo yard under Xvfb (Mesa) and checks the picture, when Xvfb is installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <glm/vec4.hpp>

#include "engine/render/TextureData.h"

using engine::render::TextureData;

namespace {
// Gives the command's exit code, or -1 if the shell did not exit normally, so a crash is never
// mistaken for success.
int Shell(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WindowSmokeTest, DemoSceneRendersUnderXvfb) {
  if (Shell("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "skipped: no Xvfb";
  const std::string png = (std::filesystem::path(::testing::TempDir()) / "render_smoke.png").string();
  // A picture left by an earlier run would otherwise be loaded and checked if this run wrote none.
  std::filesystem::remove(png);
  const std::string cmd = std::string("xvfb-run -a -s '-screen 0 1334x750x24' '") + RENDER_DEMO_PATH +
                          "' --frames 3 --screenshot '" + png + "' >/dev/null 2>&1";
  const int rc = Shell(cmd);
  // Exit code 3 alone means skip here; any other nonzero code fails the assertion below.
  if (rc == 3) GTEST_SKIP() << "skipped: no Xvfb (it started but offered no OpenGL 3.3 context)";
  ASSERT_EQ(rc, 0) << cmd;
  const TextureData img = TextureData::LoadPng(png);
  ASSERT_EQ(img.width, 1334);
  ASSERT_EQ(img.height, 750);

  // Fog-coloured sky above the walls, warm brick, and the orange buy bar of the preview panel.
  int sky = 0, brick = 0, samples = 0;
  // Every fifth pixel both ways gives 267 x 150 = 40050 samples, so the limits below ask for more
  // than 2002 sky and 801 brick hits.
  for (int y = 0; y < img.height; y += 5)
    for (int x = 0; x < img.width; x += 5, ++samples) {
      const glm::ivec4 c(img.At(x, y));
      if (std::abs(c.r - 178) < 20 && std::abs(c.g - 194) < 20 && std::abs(c.b - 214) < 20) ++sky;
      if (c.r > c.g + 50 && c.r > c.b + 50 && c.r > 100) ++brick;
    }
  EXPECT_GT(sky, samples / 20) << "no sky/fog colour: the clear or fog is broken";
  EXPECT_GT(brick, samples / 50) << "no brick-red walls: textures or lighting are broken";
  // The panel is addressed from the right edge: at width 1334 the bar is read at x = 1190 and the
  // preview corner at x = 1094.
  const glm::ivec4 bar(img.At(img.width - 144, 331));
  EXPECT_GT(bar.r, 200);
  EXPECT_GT(bar.r - bar.b, 120) << "buy bar missing: the interface pass did not draw";
  const glm::ivec4 preview(img.At(img.width - 240, 100));
  EXPECT_LT(preview.r, 80) << "preview corner is not the render texture's dark clear colour";
}
}  // namespace
