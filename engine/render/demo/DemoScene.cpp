/*
 * Builds a fixed scene once as a flat list of props, then redraws it each frame from nothing but
 * the time and the window size. Load creates the meshes and textures and records each prop with
 * its matrix and a layer bit. Frame submits that list, renders three cameras that pick their props
 * by layer, and ends with the interface sprites. The preview camera draws into a texture that
 * BuildHud then shows, so Load has to succeed before Frame, and the preview has to be rendered
 * before the sprites.
 */
#include "DemoScene.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace demo {
using namespace engine::render;

namespace {
// Each camera in Frame sets one of these as its culling mask. Add's default layer of 1u equals
// kWorld, so calls that name no layer land in the yard.
constexpr std::uint32_t kWorld = 1u << 0;
constexpr std::uint32_t kPreview = 1u << 1;
constexpr std::uint32_t kViewModel = 1u << 2;

glm::vec4 Rgb(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

Material Mat(glm::vec4 color, TextureHandle texture = {}, glm::vec2 tiling = glm::vec2(1.0f)) {
  Material m;
  m.color = color;
  m.texture = texture;
  m.tiling = tiling;
  return m;
}

// The matrix works from right to left: scale in the mesh's own axes, turn about the vertical axis,
// then move. The scale therefore never stretches the position, and multiplying by a parent matrix
// on the left places the part in the parent's space.
glm::mat4 Trs(glm::vec3 t, float yawDeg = 0.0f, glm::vec3 s = glm::vec3(1.0f)) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), t);
  m = glm::rotate(m, glm::radians(yawDeg), glm::vec3(0, 1, 0));
  return glm::scale(m, s);
}

// White rounded rectangle with a soft edge; drawn nine-sliced so corners keep their radius.
TextureData RoundedPanel(int size, float radius) {
  TextureData t = TextureData::Solid(size, size, {255, 255, 255, 255});
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // Clamping finds the nearest point of the inner rectangle that lies one radius in from the
      // sides, so d is negative inside the shape and positive outside. For size 32 and radius 10,
      // the corner pixel's centre (0.5, 0.5) clamps to (10, 10), about 13.4 away, so d is 3.4 and
      // the pixel is clear.
      const float cx = std::clamp(px, radius, size - radius), cy = std::clamp(py, radius, size - radius);
      const float d = std::hypot(px - cx, py - cy) - radius;
      // Alpha falls over one pixel across the outline: d of -0.5 gives 255, 0 gives 127 and 0.5
      // gives 0.
      const auto a = static_cast<std::uint8_t>(std::clamp(0.5f - d, 0.0f, 1.0f) * 255.0f);
      t.Set(x, y, {255, 255, 255, a});
    }
  return t;
}

// Splits the rectangle and the texture at the same border width. The corners keep their size, the
// edges stretch along one axis and the middle along both. With border 10 and texSize 32 the
// texture cuts fall at 0.3125 and 0.6875. The rectangle needs at least twice the border on each
// side, or the middle strip gets a negative size.
void AddSliced(SpriteBatch& b, PixelRect r, TextureHandle tex, float texSize, float border, glm::u8vec4 c) {
  const float xs[4] = {r.x, r.x + border, r.x + r.width - border, r.x + r.width};
  const float ys[4] = {r.y, r.y + border, r.y + r.height - border, r.y + r.height};
  const float us[4] = {0.0f, border / texSize, 1.0f - border / texSize, 1.0f};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      b.AddRect({xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, tex, c, {us[i], us[j], us[i + 1], us[j + 1]});
}
}  // namespace

void DemoScene::Add(MeshHandle mesh, const Material& m, const glm::mat4& model, std::uint32_t layerBit) {
  _props.push_back({mesh, m, model, layerBit});
}

bool DemoScene::Load(Renderer& r, bool shadows) {
  _cube = r.CreateMesh(MeshData::Cube());
  _sphere = r.CreateMesh(MeshData::Sphere(0.5f, 20, 12));
  _capsule = r.CreateMesh(MeshData::Capsule(0.5f, 2.0f, 14, 5));
  _cylinder = r.CreateMesh(MeshData::Cylinder(0.5f, 2.0f, 18));
  _plane = r.CreateMesh(MeshData::Plane(160.0f, 160.0f, 16));
  _quad = r.CreateMesh(MeshData::Quad());
  const TextureHandle concrete = r.CreateTexture(Procedural::Concrete(256, 4, {168, 162, 150, 255}));
  const TextureHandle brick = r.CreateTexture(Procedural::Brick(256, 8, {170, 96, 70, 255}, {196, 188, 172, 255}));
  const TextureHandle planks = r.CreateTexture(Procedural::Planks(128, 5, {190, 142, 84, 255}));
  const TextureHandle metal = r.CreateTexture(Procedural::MetalPlate(128, {210, 210, 214, 255}));
  const TextureHandle noise = r.CreateTexture(Procedural::Noise(128, 6, {200, 200, 200, 255}, {255, 255, 255, 255}));
  // Clamping keeps bilinear sampling at the panel's rim from blending in texels of the opposite
  // side.
  _panel = r.CreateTexture(RoundedPanel(32, 10.0f), {TextureFilter::Bilinear, TextureWrap::Clamp, false});
  // Square, like the 220 by 220 rectangle it is shown in, so the picture is not stretched.
  _preview = r.CreateRenderTexture({320, 320, true, TextureFilter::Bilinear});
  _previewTexture = r.ColorTexture(_preview);
  // Checked before the first Add, so a failure here leaves the prop list untouched.
  if (!_cube || !_plane || !concrete || !_preview) return false;

  Lighting light;
  light.direction = {-0.55f, -0.9f, -0.45f};
  light.color = {1.0f, 0.93f, 0.80f};
  light.intensity = 1.05f;
  light.ambient = {0.42f, 0.46f, 0.56f};
  // The same colour as the main camera's clear colour in Frame. Change both together, or distant
  // props will stand out against the background instead of fading into it.
  light.fogColor = {0.70f, 0.76f, 0.84f};
  light.fogStart = 14.0f;
  light.fogEnd = 85.0f;
  light.shadows.enabled = shadows;
  light.shadows.distance = 36.0f;
  r.SetLighting(light);

  Material ground = Mat(Rgb(255, 255, 255), concrete, {20.0f, 20.0f});
  Add(_plane, ground, glm::mat4(1.0f));

  Material wall = Mat(Rgb(255, 255, 255), brick, {7.0f, 1.5f});
  // Tiling follows the wall's size: 14 by 3 takes 7 by 1.5 repeats, and the 12 by 3 wall below
  // takes 6 by 1.5, so the bricks match on both.
  Add(_cube, wall, Trs({0, 1.5f, -6.5f}, 0, {14, 3, 0.6f}));
  wall.tiling = {6.0f, 1.5f};
  Add(_cube, wall, Trs({-7.3f, 1.5f, -0.5f}, 0, {0.6f, 3, 12}));
  Material cap = Mat(Rgb(120, 116, 110), concrete, {4.0f, 0.2f});
  Add(_cube, cap, Trs({0, 3.05f, -6.5f}, 0, {14.4f, 0.14f, 0.8f}));

  Material crate = Mat(Rgb(255, 255, 255), planks);
  // A crate's y is half its height when it rests on the ground: 0.5 for scale 1, 0.7 for 1.4 and
  // 0.6 for 1.2. The third crate's 1.5 puts it on top of the first two.
  Add(_cube, crate, Trs({-2.6f, 0.5f, -2.2f}, 8));
  Add(_cube, crate, Trs({-1.45f, 0.5f, -2.6f}, -14));
  Add(_cube, crate, Trs({-2.1f, 1.5f, -2.4f}, 21));
  Add(_cube, crate, Trs({3.4f, 0.7f, -3.6f}, 35, glm::vec3(1.4f)));
  Add(_cube, crate, Trs({-5.6f, 0.6f, -5.2f}, 3, glm::vec3(1.2f)));

  const glm::vec4 barrelTints[] = {Rgb(178, 62, 44), Rgb(104, 118, 70), Rgb(72, 98, 128), Rgb(178, 62, 44)};
  const glm::vec3 barrelAt[] = {{1.1f, 0, -1.6f}, {1.95f, 0, -1.15f}, {1.7f, 0, -2.3f}, {-4.6f, 0, 1.5f}};
  // The count has to match both arrays above, which are read by the same index.
  for (int i = 0; i < 4; ++i) {
    Material barrel = Mat(barrelTints[i], metal, {3.0f, 1.0f});
    // The cylinder mesh is made 2 high, so a y scale of 0.6 gives a barrel 1.2 high, and lifting
    // it by 0.6 stands it on the ground.
    Add(_cylinder, barrel, Trs(barrelAt[i] + glm::vec3(0, 0.6f, 0), i * 40.0f, {0.8f, 0.6f, 0.8f}));
  }

  // Soldier stand-ins: two legs, torso, head and a rifle block, in team colours.
  auto soldier = [&](glm::vec3 at, float yaw, glm::vec4 team, std::uint32_t layer) {
    // Parts are placed in the figure's own space and this matrix moves and turns them together.
    // The rifle sits at positive z, so a figure with yaw 0 faces along positive z.
    const glm::mat4 base = Trs(at, yaw);
    Material cloth = Mat(team, noise);
    Material skin = Mat(Rgb(224, 178, 140));
    Material gear = Mat(Rgb(52, 56, 60));
    Add(_capsule, cloth, base * Trs({-0.13f, 0.42f, 0}, 0, {0.24f, 0.42f, 0.24f}), layer);
    Add(_capsule, cloth, base * Trs({0.13f, 0.42f, 0}, 0, {0.24f, 0.42f, 0.24f}), layer);
    Add(_capsule, cloth, base * Trs({0, 1.18f, 0}, 0, {0.56f, 0.42f, 0.4f}), layer);
    Add(_sphere, skin, base * Trs({0, 1.74f, 0}, 0, glm::vec3(0.34f)), layer);
    Add(_sphere, gear, base * Trs({0, 1.82f, 0}, 0, {0.37f, 0.22f, 0.37f}), layer);
    Add(_cube, gear, base * Trs({0.16f, 1.18f, 0.36f}, 0, {0.09f, 0.14f, 0.75f}), layer);
  };
  soldier({0.2f, 0, 0.6f}, 200, Rgb(66, 102, 168), kWorld);
  soldier({-0.9f, 0, -0.2f}, 160, Rgb(66, 102, 168), kWorld);
  soldier({-0.6f, 0, -4.8f}, 15, Rgb(186, 146, 92), kWorld);
  soldier({4.8f, 0, -11.0f}, -20, Rgb(186, 146, 92), kWorld);

  // A colonnade walking off into the fog shows the fog range.
  Material pillar = Mat(Rgb(226, 222, 214), concrete, {1.0f, 2.0f});
  // The pillars run from z 4 to z -59 in steps of 7, and the crates from z -8 to z -80 in steps of
  // 8. The remainder shifts the crates' x through -9, -10 and -11 so they don't line up.
  for (int i = 0; i < 10; ++i) {
    Add(_cylinder, pillar, Trs({9.0f, 2.0f, 4.0f - i * 7.0f}, 0, {0.7f, 2.0f, 0.7f}));
    Add(_cube, crate, Trs({-9.0f - (i % 3), 0.5f, -8.0f - i * 8.0f}, i * 17.0f));
  }

  // Warehouses out in the haze: each step further away is a step paler.
  Material shed = Mat(Rgb(196, 190, 178), concrete, {3.0f, 2.0f});
  Add(_cube, shed, Trs({22.0f, 4.0f, -26.0f}, 20, {10, 8, 9}));
  Add(_cube, shed, Trs({34.0f, 6.0f, -52.0f}, -10, {16, 12, 12}));
  Add(_cube, shed, Trs({-14.0f, 5.0f, -44.0f}, 5, {12, 10, 10}));
  Add(_cube, Mat(Rgb(120, 124, 130), metal, {4.0f, 1.0f}), Trs({22.0f, 8.2f, -26.0f}, 20, {10.4f, 0.4f, 9.4f}));
  Material glass = Mat(Rgb(150, 205, 255, 0.32f));
  glass.transparent = true;
  glass.doubleSided = true;
  Add(_quad, glass, Trs({4.2f, 1.1f, 0.6f}, -35, {2.2f, 2.2f, 1.0f}));
  Material marker = Mat(Rgb(255, 206, 64));
  // Without light and fog the marker keeps its plain colour, whatever its distance. It floats over
  // the soldier placed at the same x and z.
  marker.lit = false;
  marker.fog = false;
  Add(_sphere, marker, Trs({-0.6f, 2.35f, -4.8f}, 0, glm::vec3(0.22f)));

  // Shop preview, on its own layer far from the yard.
  soldier({100.0f, 0, 100.0f}, 0, Rgb(66, 102, 168), kPreview);
  Add(_cylinder, Mat(Rgb(150, 158, 172), metal, {4.0f, 0.2f}), Trs({100.0f, -0.04f, 100.0f}, 0, {1.5f, 0.04f, 1.5f}),
      kPreview);

  // First-person rifle: drawn by a second camera in view space.
  Material gun = Mat(Rgb(92, 98, 108), metal, {1.0f, 4.0f});
  Material grip = Mat(Rgb(150, 104, 62), planks);
  // Shared by all the rifle's parts, so changing it moves the whole weapon. View space looks along
  // negative z, which puts the rifle right of the eye, below it and 0.62 ahead.
  const glm::mat4 hold = glm::scale(glm::rotate(Trs({0.2f, -0.2f, -0.62f}, 6.0f), glm::radians(3.0f), {1, 0, 0}),
                                    glm::vec3(0.9f));
  Add(_cube, gun, hold * Trs({0, 0, 0}, 0, {0.05f, 0.07f, 0.42f}), kViewModel);
  // The cylinder stands along y, so a quarter turn about x lays it along the line of sight. Its
  // scale is applied before the turn, so 0.14 sets the length: 0.28 for a mesh 2 high.
  Add(_cylinder, gun,
      hold * glm::rotate(Trs({0, 0.01f, -0.34f}), glm::radians(90.0f), {1, 0, 0}) *
          Trs({0, 0, 0}, 0, {0.022f, 0.14f, 0.022f}),
      kViewModel);
  Add(_cube, grip, hold * Trs({0, -0.07f, 0.1f}, 0, {0.04f, 0.1f, 0.05f}), kViewModel);
  Add(_cube, grip, hold * Trs({0, -0.01f, -0.16f}, 0, {0.055f, 0.05f, 0.16f}), kViewModel);
  Add(_cube, gun, hold * Trs({0, 0.05f, 0.02f}, 0, {0.03f, 0.03f, 0.1f}), kViewModel);
  return true;
}

void DemoScene::Frame(Renderer& r, double seconds, int width, int height) {
  r.BeginFrame(width, height);
  // Submitted once for all three cameras, whose masks then choose from the list.
  for (const Prop& p : _props) r.Submit({p.mesh, p.material, p.model, p.layerBit});
  const float t = static_cast<float>(seconds);

  // The preview first, so the interface pass can show it this frame.
  CameraParams preview;
  preview.fieldOfView = 32.0f;
  preview.cullingMask = kPreview;
  preview.target = _preview;
  preview.clearColor = {0.12f, 0.15f, 0.21f, 1.0f};
  preview.renderShadows = false;
  // At 0.8 radians a second the camera circles the figure in about 7.9 seconds.
  const float a = t * 0.8f;
  const glm::vec3 focus(100.0f, 1.0f, 100.0f);
  const glm::vec3 eye = focus + glm::vec3(std::sin(a) * 4.2f, 0.6f, std::cos(a) * 4.2f);
  r.RenderCamera(preview, glm::lookAt(eye, focus, glm::vec3(0, 1, 0)));

  CameraParams main;
  main.fieldOfView = 62.0f;
  main.cullingMask = kWorld;
  main.clearColor = {0.70f, 0.76f, 0.84f, 1.0f};
  // The angle sways between 0.34 and 0.50 radians, so the camera drifts to and fro instead of
  // circling the yard.
  const float orbit = 0.42f + 0.08f * std::sin(t * 0.25f);
  const glm::vec3 camPos(std::sin(orbit) * 8.5f, 2.1f, std::cos(orbit) * 8.5f);
  r.RenderCamera(main, glm::lookAt(camPos, glm::vec3(1.6f, 1.0f, -3.0f), glm::vec3(0, 1, 0)));

  CameraParams weapon;
  weapon.depth = 1.0f;
  weapon.fieldOfView = 50.0f;
  weapon.nearClip = 0.01f;
  weapon.farClip = 5.0f;
  // Keeps the world's colours but drops its depth, so a wall close to the eye cannot cut into the
  // rifle.
  weapon.clearFlags = ClearFlags::DepthOnly;
  weapon.cullingMask = kViewModel;
  weapon.renderShadows = false;
  const float bob = std::sin(t * 3.0f) * 0.006f;
  // The rifle is already in view space, so the view matrix holds only the bob, at most 0.006 up or
  // down.
  r.RenderCamera(weapon, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, bob, 0.0f)));

  BuildHud(seconds, width, height);
  r.DrawSprites(_hud);
  r.EndFrame();
}

// Lays out the interface in drawable pixels with y growing downwards. Panels at the right or
// bottom subtract from w or h, so they stay at their edge when the window changes size. Sprites
// added later are meant to lie over earlier ones, so each panel comes before its contents.
void DemoScene::BuildHud(double seconds, int width, int height) {
  SpriteBatch& b = _hud;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const glm::u8vec4 panel{16, 22, 32, 200};
  b.Begin(width, height);
  b.AddGradientRect({0, 0, w, 64}, {}, {10, 14, 22, 190}, {10, 14, 22, 0});

  // Round timer and team scores.
  AddSliced(b, {w * 0.5f - 120, 12, 240, 40}, _panel, 32, 10, panel);
  // This bar and the next mirror each other, from 38 to 108 pixels either side of the centre.
  b.AddRect({w * 0.5f - 108, 24, 70, 16}, {}, {66, 118, 208, 255});
  b.AddRect({w * 0.5f + 38, 24, 70, 16}, {}, {214, 160, 80, 255});
  b.AddRect({w * 0.5f - 22, 22, 44, 20}, {}, {236, 238, 242, 255});

  // Health, bottom left.
  AddSliced(b, {24, h - 88, 300, 64}, _panel, 32, 10, panel);
  // This square and the tall bar after it share the centre (48, h - 56) and together form a cross.
  b.AddRect({40, h - 64, 16, 16}, {}, {236, 92, 84, 255});
  b.AddRect({44, h - 70, 8, 28}, {}, {236, 92, 84, 255});
  b.AddRect({68, h - 62, 240, 14}, {}, {40, 48, 60, 255});
  // Starts at the same corner as the dark trough and covers 0.76 of its 240 pixels, about 182.
  b.AddGradientRect({68, h - 62, 240 * 0.76f, 14}, {}, {150, 232, 120, 255}, {74, 168, 80, 255});

  // Ammo, bottom right: one tick per round, spent rounds dimmed.
  AddSliced(b, {w - 244, h - 88, 220, 64}, _panel, 32, 10, panel);
  for (int i = 0; i < 30; ++i) {
    const bool spent = i >= 22;
    // The last tick starts at w - 36.6 and ends at w - 32.6, inside the panel's right edge at w -
    // 24. A wider step or more ticks has to keep within that.
    b.AddRect({w - 228 + i * 6.6f, h - 70, 4, 28}, {},
              spent ? glm::u8vec4{90, 96, 108, 200} : glm::u8vec4{244, 214, 120, 255});
  }

  // Crosshair with a gap that breathes a little.
  const float cx = w * 0.5f, cy = h * 0.5f, gap = 7.0f + 2.0f * static_cast<float>(std::sin(seconds * 2.0));
  const glm::u8vec4 white{250, 250, 250, 230};
  // The gap moves between 5 and 9 pixels. Each arm is 10 long and 2 thick, and the offset of 1
  // centres its thickness on the middle.
  b.AddRect({cx - 1, cy - gap - 10, 2, 10}, {}, white);
  b.AddRect({cx - 1, cy + gap, 2, 10}, {}, white);
  b.AddRect({cx - gap - 10, cy - 1, 10, 2}, {}, white);
  b.AddRect({cx + gap, cy - 1, 10, 2}, {}, white);

  // Shop-style preview from the render texture, with a buy bar under it.
  AddSliced(b, {w - 264, 76, 240, 282}, _panel, 32, 10, panel);
  b.AddRect({w - 254, 86, 220, 220}, _previewTexture, {255, 255, 255, 255});
  b.AddGradientRect({w - 254, 316, 220, 30}, {}, {255, 178, 70, 255}, {226, 118, 36, 255});

  // Kill feed clipped to its panel, scrolled so the top row is cut: a scroll-view mask.
  AddSliced(b, {24, 76, 280, 116}, _panel, 32, 10, panel);
  b.PushClip({32, 84, 264, 100});
  const float scroll = 14.0f;
  for (int i = 0; i < 5; ++i) {
    // Rows start at 70 and follow every 26 pixels. The clip spans 84 to 184, so the first row
    // shows only its lower 8 pixels and the fifth, from 174 to 196, loses its last 12.
    const float y = 84 - scroll + i * 26.0f;
    b.AddRect({36, y, 256, 22}, {}, {255, 255, 255, 26});
    b.AddRect({42, y + 6, 90, 10}, {}, i % 2 ? glm::u8vec4{214, 160, 80, 255} : glm::u8vec4{66, 118, 208, 255});
    b.AddRect({146, y + 5, 22, 12}, {}, {230, 230, 230, 255});
    b.AddRect({182, y + 6, 90, 10}, {}, i % 2 ? glm::u8vec4{66, 118, 208, 255} : glm::u8vec4{214, 160, 80, 255});
  }
  // Pairs with the push above, so that sprites added afterwards are not cut to the feed.
  b.PopClip();
}

}  // namespace demo
