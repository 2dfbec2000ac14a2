// gen_sprites [REPO_ROOT]
// Draws every interface sprite into REPO_ROOT/resources, writes a slicing sidecar next to each
// 9-slice sprite, and renders docs/sprites-contact-sheet.png. Deterministic: same code, same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "Icons.h"
#include "Painter.h"
#include "engine/text/TextSystem.h"

using namespace paint;
namespace fs = std::filesystem;

namespace {

// The palette of docs/visual-language.md.
const Color kInk = Hex(0x0E1216);
// The palette is opaque. Translucent uses go through WithAlpha, which replaces the alpha and
// doesn't multiply it.
const Color kPanelTop = Hex(0x262E37);
const Color kPanelBottom = Hex(0x171C22);
const Color kStroke = Hex(0x3A4652);
const Color kSteel = Hex(0x56646F);
const Color kSteelLight = Hex(0x8C99A6);
const Color kText = Hex(0xE8ECEF);
const Color kAmber = Hex(0xF2A33A);
const Color kAmberLight = Hex(0xFFC46A);
const Color kAmberDark = Hex(0xA85E17);
const Color kOlive = Hex(0x6B7A3C);
const Color kRed = Hex(0xD9453B);
const Color kGreen = Hex(0x5FB35A);
const Color kGold = Hex(0xF5C542);
const Color kWhite = Hex(0xFFFFFF);

// A saved sprite, kept in memory so the contact sheet can draw it without reading the file back.
// The section groups it there, path is relative to resources/ without extension, and name is the
// last part of path. Different paths can share a name.
struct Entry {
  std::string section, name, path;
  Image image;
  glm::vec4 border;
};

// Set once at the start of main; Save, Buttons and ContactSheet build their output paths from it.
fs::path gRoot;
// Filled by Save in drawing order, which becomes the order of sections and cells on the contact
// sheet and decides which of two equal names is found first.
std::vector<Entry> gEntries;

// The way a sprite gets both onto disk and into gEntries. A failed write is reported on stderr,
// but the run goes on and the sprite is still recorded.
void Save(const std::string& section, const std::string& relative, const Image& img, glm::vec4 border = glm::vec4(0)) {
  const fs::path png = gRoot / "resources" / (relative + ".png");
  fs::create_directories(png.parent_path());
  if (!img.SavePng(png.string())) fmt::print(stderr, "cannot write {}\n", png.string());
  // A zero border means the sprite is scaled as a whole, so no sidecar is written. The numbers go
  // out in the order left, bottom, right, top, the order DrawScaled reads.
  if (border != glm::vec4(0)) {
    std::ofstream(gRoot / "resources" / (relative + ".sprite.json"))
        << fmt::format("{{\"border\":[{},{},{},{}]}}\n", border.x, border.y, border.z, border.w);
  }
  gEntries.push_back({section, fs::path(relative).filename().string(), relative, img, border});
}

// Fits the 0..100 box into a square picture with an equal margin in pixels. For size 128 and
// margin 10 the scale is 1.08, so unit (50, 50) lands on 10 + 54 = 64, the middle. The result is
// in pixels, so a Grow around it is too.
Sdf Unit(const Sdf& shape, float size, float margin) { return Place(shape, {margin, margin}, size - 2 * margin); }

// ---- panels and frames -------------------------------------------------------------------

Image Panel(Color top, Color bottom, Color stroke, float alpha = 0.97f) {
  // The shared base for the panels: a 96-pixel square whose callers use borders of 24. The corner
  // radius of 16 ends 17 pixels from the image edge and so stays in the unstretched corners, while
  // the middle 48 pixels stretch.
  Image img(96, 96);
  const vec2 c{48, 48};
  img.Fill(Box(c, {47, 47}, 16), VerticalGradient(0, WithAlpha(top, alpha), 96, WithAlpha(bottom, alpha)));
  // The stroke is a 2-pixel band centred on half extent 46, so its outer side meets the fill's
  // edge at 47. Radius 15 against 16 keeps the two curves concentric. One pixel stays clear around
  // the panel for the soft edge.
  img.Fill(Outline(Box(c, {46, 46}, 15), 2), stroke);
  // A faint inner highlight along the top edge reads as a lit bevel at small sizes.
  img.Fill(Intersect(Outline(Box(c, {43.5f, 43.5f}, 12.5f), 1), Halfplane({0, 24}, {0, 1})), WithAlpha(kWhite, 0.07f));
  return img;
}

void Panels() {
  Save("Panels", "UI/Panel/Panel", Panel(kPanelTop, kPanelBottom, kStroke), {24, 24, 24, 24});
  Save("Panels", "UI/Panel/PanelInset", Panel(Hex(0x12161B), Hex(0x161B21), Hex(0x2A333C)), {24, 24, 24, 24});
  {
    Image img = Panel(Hex(0x2C3640), Hex(0x1E252D), kStroke);
    // The underline spans y 91.5 to 94.5, inside the bottom border, so its thickness doesn't
    // change when the header is stretched. The intersection keeps it within the rounded body.
    img.Fill(Intersect(Box({48, 93}, {40, 1.5f}), Box({48, 48}, {46, 46}, 15)), kAmber);
    Save("Panels", "UI/Panel/PanelHeader", img, {24, 24, 24, 24});
  }
  {
    // The window: a panel with a tactical notch of amber on the top-left corner.
    Image img = Panel(kPanelTop, kPanelBottom, kStroke);
    // The triangle keeps the part of the outline where x + y < 34. Amber past 24 lies in the
    // stretched middle and grows longer with the window, while the corner itself keeps its size.
    img.Fill(Intersect(Outline(Box({48, 48}, {46, 46}, 15), 3), Polygon({{0, 0}, {34, 0}, {0, 34}})), kAmber);
    Save("Panels", "UI/Panel/Window", img, {24, 24, 24, 24});
  }
  {
    Image img(96, 96);
    // Nothing is filled inside the outline, so whatever lies under the frame shows through.
    img.Fill(Outline(Box({48, 48}, {46, 46}, 15), 2), kSteel);
    Save("Panels", "UI/Panel/Frame", img, {24, 24, 24, 24});
  }
  {
    Image img(96, 96);
    // The glow is painted first and the crisp line over it. The band ends at half extent 44.5 and
    // a softness of 6 fades over 3 more pixels, to 47.5, so the glow just fits in the image's 48.
    img.Fill(Outline(Box({48, 48}, {43, 43}, 13), 3), WithAlpha(kAmber, 0.45f), 6);
    img.Fill(Outline(Box({48, 48}, {44, 44}, 14), 3), kAmber);
    Save("Panels", "UI/Panel/FrameSelected", img, {24, 24, 24, 24});
  }
  {
    // Corner brackets: the targeting-frame look for highlighted cards.
    Image img(96, 96);
    std::vector<Sdf> parts;
    for (int i = 0; i < 4; ++i) {
      // Bit 0 of i picks left or right, bit 1 top or bottom; sx and sy point from that corner
      // inward. For i = 0 the arms cover x 3 to 23 and y 3 to 23, so they end before the 24-pixel
      // border and keep their length when the frame is stretched.
      const float sx = i % 2 ? -1.0f : 1.0f, sy = i / 2 ? -1.0f : 1.0f;
      const vec2 corner{i % 2 ? 93.0f : 3.0f, i / 2 ? 93.0f : 3.0f};
      parts.push_back(Box(corner + vec2(sx * 10, sy * 1.5f), {10, 1.5f}, 1));
      parts.push_back(Box(corner + vec2(sx * 1.5f, sy * 10), {1.5f, 10}, 1));
    }
    img.Fill(Union(std::move(parts)), kAmber);
    Save("Panels", "UI/Panel/FrameCorners", img, {24, 24, 24, 24});
  }
  {
    Image img(96, 64);
    // The radius equals half the height, which makes a pill. The top and bottom borders of 32 add
    // up to the full 64 pixels, so there is no vertical middle; a lower target shrinks the round
    // ends in proportion.
    img.Fill(Box({48, 32}, {47, 31}, 31), WithAlpha(Hex(0x0B0E11), 0.86f));
    img.Fill(Outline(Box({48, 32}, {46, 30}, 30), 1.5f), WithAlpha(kAmber, 0.8f));
    Save("Panels", "UI/Panel/Toast", img, {32, 32, 32, 32});
  }
  {
    Image img(8, 8);
    // Larger than the image on purpose of coverage: the outermost pixel centres are 1.5 inside the
    // shape, so the picture is solid white up to its edge.
    img.Fill(Box({4, 4}, {5, 5}), kWhite);
    Save("Panels", "UI/Common/White", img);
  }
  {
    Image img(128, 8);
    // A line two pixels high whose alpha falls off linearly to both sides: 0.6 at x 64, 0.3 at x
    // 32, and nearly nothing at the ends.
    img.Fill(Box({64, 4}, {64, 1}),
             [](vec2 p) { return WithAlpha(kSteelLight, 0.6f * (1 - std::abs(p.x - 64) / 64)); });
    Save("Panels", "UI/Common/Divider", img);
  }
}

// ---- buttons -------------------------------------------------------------------------------

Image Button(Color top, Color bottom, Color base, bool pressed, float alpha = 1.0f) {
  Image img(96, 96);
  // How much of the darker base shows under the face. A pressed button keeps the same outer shape,
  // and the thinner lip makes it look pushed in.
  const float lift = pressed ? 1.5f : 5.0f;
  const vec2 c{48, 48};
  // Painted from back to front: blurred shadow, base, face, highlight. The alpha parameter scales
  // them together, so the disabled button fades as a whole.
  img.Fill(Move(Box(c, {46, 43}, 14), {0, 2}), WithAlpha(kInk, 0.45f * alpha), 4);
  img.Fill(Box(c + vec2(0, 2), {46, 44}, 14), WithAlpha(base, alpha));
  // Half the lift moves the centre up and half shortens the face, so its top stays at y 6 and just
  // the bottom moves: 94 - 5 = 89 normally, 94 - 1.5 = 92.5 when pressed.
  const Sdf face = Box(c + vec2(0, 2 - lift * 0.5f), {46, 44 - lift * 0.5f}, 14);
  img.Fill(face, VerticalGradient(4, WithAlpha(top, alpha), 88, WithAlpha(bottom, alpha)));
  img.Fill(Intersect(Outline(Grow(face, -2), 1.2f), Halfplane({0, 30}, {0, 1})),
           WithAlpha(kWhite, (pressed ? 0.12f : 0.35f) * alpha));
  return img;
}

void Buttons() {
  // Left, bottom, right, top. The bottom is larger because it also holds the lip under the face.
  // The GraySprite sidecar below repeats these numbers as text, so change both together.
  const glm::vec4 b{28, 32, 28, 28};
  Save("Buttons", "UI/Button/ButtonPrimary", Button(kAmberLight, kAmber, kAmberDark, false), b);
  Save("Buttons", "UI/Button/ButtonPrimaryPressed", Button(Hex(0xE89A33), Hex(0xD0801F), kAmberDark, true), b);
  Save("Buttons", "UI/Button/ButtonPrimaryDisabled", Button(Hex(0x8A7A62), Hex(0x6E624F), Hex(0x4A4236), false, 0.75f),
       b);
  Save("Buttons", "UI/Button/ButtonSecondary", Button(Hex(0x46535F), Hex(0x333D47), Hex(0x1C2228), false), b);
  Save("Buttons", "UI/Button/ButtonSecondaryPressed", Button(Hex(0x3A4550), Hex(0x2C343D), Hex(0x1C2228), true), b);
  Save("Buttons", "UI/Button/ButtonDanger", Button(Hex(0xEA6A5A), kRed, Hex(0x8A2620), false), b);
  Save("Buttons", "UI/Button/ButtonConfirm", Button(Hex(0x8FA34F), kOlive, Hex(0x3C4621), false), b);
  const Image gray = Button(Hex(0x7C848C), Hex(0x5B636A), Hex(0x3A4046), false);
  Save("Buttons", "UI/Button/ButtonGray", gray, b);
  {
    // A second copy of the gray button at the top of resources/. It bypasses Save, so it gets its
    // sidecar here and appears neither on the contact sheet nor in the final count.
    const fs::path png = gRoot / "resources" / "GraySprite.png";
    gray.SavePng(png.string());
    std::ofstream(gRoot / "resources" / "GraySprite.sprite.json") << "{\"border\":[28,32,28,28]}\n";
  }
  for (int pressed = 0; pressed < 2; ++pressed) {
    Image img(96, 96);
    img.Fill(Circle({48, 50}, 44), WithAlpha(kInk, 0.5f), 5);
    img.Fill(Circle({48, 48}, 43), VerticalGradient(4, pressed ? Hex(0x2A333C) : Hex(0x36414C), 92, Hex(0x1C2228)));
    img.Fill(Ring({48, 48}, 42, 2.5f), pressed ? kAmber : kSteel);
    // Saved without a border: a slice through a circle would distort it, so the round button is
    // scaled as a whole.
    Save("Buttons", pressed ? "UI/Button/ButtonRoundPressed" : "UI/Button/ButtonRound", img);
  }
  for (int selected = 0; selected < 2; ++selected) {
    Image img(96, 64);
    // The tab spans y 3 to 65 in an image 64 high, so its bottom runs off the picture and the tab
    // looks attached to what lies below it.
    const Sdf shape = Box({48, 34}, {47, 31}, 10);
    img.Fill(shape, VerticalGradient(0, selected ? Hex(0x34404B) : Hex(0x1D232A), 64,
                                     selected ? Hex(0x242C35) : Hex(0x161B21)));
    // The amber strip spans y 59 to 63, within the 20-pixel bottom border, so its height stays
    // fixed when a tab is stretched.
    if (selected) img.Fill(Intersect(Box({48, 61}, {40, 2}), shape), kAmber);
    img.Fill(Outline(Box({48, 34}, {46, 30}, 9), 1.5f), selected ? kSteel : kStroke);
    Save("Buttons", selected ? "UI/Button/TabSelected" : "UI/Button/Tab", img, {20, 20, 20, 20});
  }
}

// ---- toggles, sliders, progress --------------------------------------------------------------

void Controls() {
  {
    Image img(64, 64);
    img.Fill(Box({32, 32}, {28, 28}, 9), VerticalGradient(0, Hex(0x12161B), 64, Hex(0x1C2228)));
    img.Fill(Outline(Box({32, 32}, {27, 27}, 8), 2.5f), kSteel);
    Save("Controls", "UI/Toggle/ToggleBox", img);
  }
  {
    Image img(64, 64);
    // Grow is applied after Unit, so the dark halo is 1.5 real pixels wide. Inside Unit it would
    // shrink with the check mark, whose scale here is 0.44.
    img.Fill(Grow(Unit(icons::Check(), 64, 10), 1.5f), WithAlpha(kInk, 0.5f), 3);
    img.Fill(Unit(icons::Check(), 64, 10), kAmber);
    Save("Controls", "UI/Toggle/ToggleCheck", img);
  }
  for (int on = 0; on < 2; ++on) {
    Image img(128, 64);
    // A pill from x 4 to 124 with round ends of radius 24. The left cap ends at x 28, so the
    // border of 30 keeps both caps out of the stretched part.
    const Sdf track = Box({64, 32}, {60, 24}, 24);
    img.Fill(track,
             on ? VerticalGradient(8, kAmberLight, 56, kAmber) : VerticalGradient(8, Hex(0x12161B), 56, Hex(0x222A32)));
    img.Fill(Outline(Box({64, 32}, {59, 23}, 23), 2), on ? kAmberDark : kStroke);
    Save("Controls", on ? "UI/Toggle/SwitchOn" : "UI/Toggle/SwitchOff", img, {30, 30, 30, 30});
  }
  {
    Image img(64, 64);
    // The shadow is painted first, one pixel larger and 2 lower, so that a blurred edge shows
    // below the knob.
    img.Fill(Circle({32, 34}, 25), WithAlpha(kInk, 0.55f), 5);
    img.Fill(Circle({32, 32}, 24), VerticalGradient(8, Hex(0xF4F6F8), 56, Hex(0xB7C0C8)));
    img.Fill(Ring({32, 32}, 23.5f, 1.5f), Hex(0x8C99A6));
    Save("Controls", "UI/Toggle/SwitchKnob", img);
  }
  {
    Image img(48, 48);
    img.Fill(Ring({24, 24}, 19, 3), kSteel);
    Save("Controls", "UI/Toggle/Radio", img);
    // Ring and dot are separate pictures of the same size with the same centre, so the dot can be
    // laid over the ring without an offset.
    Image dot(48, 48);
    dot.Fill(Circle({24, 24}, 11), VerticalGradient(13, kAmberLight, 35, kAmber));
    Save("Controls", "UI/Toggle/RadioDot", dot);
  }
  {
    Image img(96, 24);
    // Track and fill share one outline, so both line up when drawn with the same height. Their
    // borders of 12 use up the 24 pixels of height, which leaves a stretched middle along the
    // length alone.
    img.Fill(Box({48, 12}, {47, 9}, 9), Hex(0x0F1317));
    img.Fill(Outline(Box({48, 12}, {46.5f, 8.5f}, 8.5f), 1.2f), kStroke);
    Save("Controls", "UI/Slider/SliderTrack", img, {12, 12, 12, 12});
    Image fill(96, 24);
    fill.Fill(Box({48, 12}, {47, 9}, 9), VerticalGradient(3, kAmberLight, 21, kAmberDark));
    Save("Controls", "UI/Slider/SliderFill", fill, {12, 12, 12, 12});
    Image handle(64, 64);
    handle.Fill(Circle({32, 34}, 24), WithAlpha(kInk, 0.6f), 6);
    handle.Fill(Circle({32, 32}, 22), VerticalGradient(10, Hex(0xF4F6F8), 54, Hex(0xAEB8C1)));
    handle.Fill(Ring({32, 32}, 21, 3), kAmber);
    handle.Fill(Circle({32, 32}, 6), kAmber);
    Save("Controls", "UI/Slider/SliderHandle", handle);
  }
  {
    Image track(96, 32);
    track.Fill(Box({48, 16}, {47, 13}, 8), WithAlpha(Hex(0x0B0E11), 0.9f));
    track.Fill(Outline(Box({48, 16}, {46, 12}, 7), 1.5f), kStroke);
    Save("Controls", "UI/Progress/ProgressTrack", track, {12, 12, 12, 12});
    const std::pair<const char*, std::pair<Color, Color>> fills[] = {
        {"UI/Progress/ProgressFill", {kAmberLight, kAmberDark}},
        {"UI/Progress/ProgressFillHealth", {Hex(0x8FD586), Hex(0x3E8A3A)}},
        {"UI/Progress/ProgressFillDanger", {Hex(0xF08070), Hex(0xA22C24)}},
    };
    for (const auto& [name, colors] : fills) {
      Image fill(96, 32);
      // The fill's half extents are 44 and 10 against the track's 47 and 13. Drawn into the same
      // rectangle, it leaves 3 pixels of track visible around it. The gradient runs from y 6 to
      // 26, exactly the fill's top and bottom.
      fill.Fill(Box({48, 16}, {44, 10}, 5), VerticalGradient(6, colors.first, 26, colors.second));
      fill.Fill(Box({48, 10}, {40, 2}, 2), WithAlpha(kWhite, 0.25f));
      Save("Controls", name, fill, {12, 12, 12, 12});
    }
  }
}

// ---- battle HUD --------------------------------------------------------------------------------

Image HudButton(const Sdf& icon, bool primary) {
  // The common frame for the round battle buttons: translucent disc, bright rim, faint inner ring,
  // then the icon. The low alphas let the scene show through.
  Image img(160, 160);
  const vec2 c{80, 80};
  img.Fill(Circle(c, 74), primary ? RadialGradient(c, 74, WithAlpha(kAmber, 0.45f), WithAlpha(kAmberDark, 0.35f))
                                  : RadialGradient(c, 74, WithAlpha(Hex(0x2A333C), 0.55f), WithAlpha(kInk, 0.6f)));
  img.Fill(Ring(c, 73, 4), primary ? WithAlpha(kAmberLight, 0.95f) : WithAlpha(kWhite, 0.55f));
  img.Fill(Ring(c, 64, 1.5f), WithAlpha(kWhite, 0.12f));
  // The icon's box takes the middle 80 pixels, from 40 to 120. Its dark halo, grown by 2 and
  // blurred, goes under the white shape so that it stays readable over bright scenes.
  const Sdf placed = Place(icon, {40, 40}, 80);
  img.Fill(Grow(placed, 2), WithAlpha(kInk, 0.4f), 4);
  img.Fill(placed, WithAlpha(kWhite, 0.95f));
  return img;
}

void Hud() {
  // The fire button is the one primary here and gets the amber disc; the others use the dark one.
  Save("Battle HUD", "UI/HUD/ButtonFire", HudButton(icons::Bullet(), true));
  Save("Battle HUD", "UI/HUD/ButtonReload", HudButton(icons::Reload(), false));
  Save("Battle HUD", "UI/HUD/ButtonJump", HudButton(icons::Jump(), false));
  Save("Battle HUD", "UI/HUD/ButtonGrenade", HudButton(icons::Grenade(), false));
  Save("Battle HUD", "UI/HUD/ButtonScope", HudButton(icons::Reticle(), false));
  {
    Image img(256, 256);
    const vec2 c{128, 128};
    img.Fill(Circle(c, 124), RadialGradient(c, 124, WithAlpha(kInk, 0.25f), WithAlpha(kInk, 0.5f)));
    img.Fill(Ring(c, 122, 4), WithAlpha(kWhite, 0.45f));
    img.Fill(Ring(c, 84, 2), WithAlpha(kWhite, 0.12f));
    // One arrowhead near the top, turned around the centre in quarter turns. Its tip at y 10 stays
    // inside the disc, which starts at y 4.
    for (int i = 0; i < 4; ++i)
      img.Fill(Rotate(Polygon({{118, 22}, {138, 22}, {128, 10}}), c, 90.0f * i), WithAlpha(kWhite, 0.6f));
    Save("Battle HUD", "UI/Joystick/JoystickBase", img);
  }
  {
    Image img(128, 128);
    const vec2 c{64, 64};
    img.Fill(Circle(c + vec2(0, 3), 58), WithAlpha(kInk, 0.45f), 6);
    // The gradient's centre lies up and left of the knob's, which gives a lit side. The far rim is
    // about 77 away, so a radius of 80 lets the shading run across the whole knob without reaching
    // the darkest colour.
    img.Fill(Circle(c, 56),
             RadialGradient(c - vec2(14, 16), 80, WithAlpha(Hex(0xDDE3E8), 0.92f), WithAlpha(Hex(0x6F7C88), 0.92f)));
    img.Fill(Ring(c, 55, 3), WithAlpha(kWhite, 0.7f));
    img.Fill(Ring(c, 30, 3), WithAlpha(kInk, 0.18f));
    Save("Battle HUD", "UI/Joystick/JoystickKnob", img);
  }
  {
    Image img(64, 64);
    // Four ticks and a centre dot. The ticks end 13 pixels from the centre, which leaves the aimed
    // spot open.
    const Sdf ticks = Union({Box({32, 12}, {1.5f, 7}), Box({32, 52}, {1.5f, 7}), Box({12, 32}, {7, 1.5f}),
                             Box({52, 32}, {7, 1.5f}), Circle({32, 32}, 2)});
    // The same shape grown by 1.5 in dark ink comes first, so the white ticks keep a rim against a
    // bright background.
    img.Fill(Grow(ticks, 1.5f), WithAlpha(kInk, 0.6f));
    img.Fill(ticks, kWhite);
    Save("Battle HUD", "UI/HUD/Crosshair", img);
  }
  {
    Image img(64, 64);
    const Sdf ticks = Union({Segment({14, 14}, {25, 25}, 2.2f), Segment({50, 14}, {39, 25}, 2.2f),
                             Segment({14, 50}, {25, 39}, 2.2f), Segment({50, 50}, {39, 39}, 2.2f)});
    img.Fill(Grow(ticks, 1.5f), WithAlpha(kInk, 0.6f));
    img.Fill(ticks, kWhite);
    Save("Battle HUD", "UI/HUD/HitMarker", img);
  }
}

// The white silhouettes of the catalogue's weapons (the HUD's weapon icon, the weapon lists):
// each class shape, stretched or shortened a little so weapons of one class tell apart.
void WhiteGuns() {
  struct Gun {
    const char* name;
    Sdf shape;
    // Scales the shape's whole 0..100 box, so height changes with it, and a shape that doesn't
    // fill its box spans less than this share.
    float width;  // share of the picture's width the silhouette spans
  };
  const Gun guns[] = {
      {"Glintfang", icons::Knife(), 0.6f},        {"Needlejack", icons::Pistol(), 0.42f},
      {"Ravelin", icons::Rifle(), 0.86f},         {"Rookhammer", icons::Pistol(), 0.5f},
      {"Stormjay", icons::Rifle(), 0.74f},        {"Emberline", icons::Rifle(), 0.94f},
      {"Hailwright", icons::MachineGun(), 0.94f}, {"Hedgebreaker", icons::Rifle(), 0.9f},
      {"Longreed", icons::Sniper(), 0.9f},        {"Heronbolt", icons::Sniper(), 0.98f},
      {"Grenade", icons::Grenade(), 0.36f},       {"Cinderhorn", icons::Launcher(), 0.96f},
  };
  for (const Gun& g : guns) {
    Image img(256, 128);
    const float size = 256 * g.width;
    // Centres the square box on the 256 x 128 picture. At 0.86 the box is 220 pixels and starts at
    // y -46, far above the image. This works because the long weapons lie near the middle of their
    // boxes: the rifle's y 40 to 67 lands on about 42 to 101.
    const Sdf placed = Place(g.shape, {128 - size / 2, 64 - size / 2}, size);
    // Keeps the white shape 2 pixels away from the picture's edge, whatever width is chosen in the
    // table.
    const Sdf clipped = Intersect(placed, Box({128, 64}, {126, 62}));
    img.Fill(Grow(clipped, 3), WithAlpha(kInk, 0.55f), 3);
    img.Fill(clipped, kWhite);
    Save("Weapon silhouettes", std::string("Shop/WhiteGun/") + g.name, img);
  }
}

// The scope overlay (twice as wide as high: the lens in the middle, black around it), the red
// hurt vignette and the defuse bar's frame.
void Overlays() {
  {
    Image img(512, 256);
    const vec2 c{256, 128};
    // The whole picture minus a circle of radius 120, so the lens stays transparent and the
    // corners and sides are covered. The dark ring painted next hides the soft boundary.
    img.Fill(Subtract(Box(c, {256, 128}), Circle(c, 120)), kInk, 1.5f);
    img.Fill(Ring(c, 121, 5), Hex(0x000000));
    img.Fill(Ring(c, 114, 1.5f), WithAlpha(kWhite, 0.15f));
    // Four long bars stop 18 pixels short of the centre, and a thinner cross with arms of 14 sits
    // in that opening. The outer ends of the bars run into the dark surround.
    const Sdf reticle = Union({Box({256, 40}, {1, 70}), Box({256, 216}, {1, 70}), Box({168, 128}, {70, 1}),
                               Box({344, 128}, {70, 1}), Box({256, 128}, {0.8f, 14}), Box({256, 128}, {14, 0.8f})});
    img.Fill(reticle, Hex(0x000000), 1.0f);
    // Marks below the centre, 14 pixels apart, getting narrower: half widths 3.5, 3, 2.5 and 2 at
    // y 142, 156, 170 and 184.
    for (int i = 1; i <= 4; ++i) img.Fill(Box({256, 128.0f + 14 * i}, {4.0f - 0.5f * i, 0.8f}), Hex(0x000000));
    Save("Battle HUD", "UI/HUD/Scope", img);
  }
  {
    Image img(256, 144);
    // Alpha grows with distance from the centre: 0 in the middle, about 0.41 at the top edge (72 /
    // 150 * 0.85) and 0.83 in the corners. Fill raises the softness of 0 to 1, and edge pixel
    // centres lie half a pixel inside the box, so they get full coverage.
    img.Fill(Box({128, 72}, {128, 72}), RadialGradient({128, 72}, 150, WithAlpha(kRed, 0.0f), WithAlpha(kRed, 0.85f)),
             0);
    Save("Battle HUD", "UI/HUD/Hurt", img);
  }
  {
    // The hurt direction: a red arc bulging outward, its point toward the shot.
    Image img(120, 40);
    // The circle's centre is far below the image, at y 150, so a 44-degree piece around straight
    // up appears as a shallow bow. The band's top is at y 3, and the ends with their round caps
    // fit into the width of 120.
    img.Fill(Arc({60, 150}, 140, 14, -112, -68), WithAlpha(kRed, 0.9f), 2);
    img.Fill(Polygon({{48, 14}, {72, 14}, {60, 2}}), WithAlpha(kRed, 0.95f));
    Save("Battle HUD", "UI/HUD/HurtArc", img);
  }
  {
    Image img(64, 64);
    img.Fill(Circle({32, 32}, 30), WithAlpha(kInk, 0.6f));
    img.Fill(Ring({32, 32}, 29, 2), WithAlpha(kWhite, 0.35f));
    // The grenade is dimmed and the red slash painted last, so the slash stays the stronger mark
    // at small size.
    img.Fill(Place(icons::Grenade(), {16, 16}, 32), WithAlpha(kSteelLight, 0.6f));
    img.Fill(Segment({14, 50}, {50, 14}, 3), kRed);
    Save("Battle HUD", "UI/HUD/GrenadeEmpty", img);
  }
}

// ---- icons -----------------------------------------------------------------------------------

void Icons() {
  const std::pair<const char*, Sdf> list[] = {
      {"Coin", Subtract(icons::Coin(), Subtract(Circle({50, 50}, 34), icons::CoinMark()))},
      {"Grenade", icons::Grenade()},
      {"MedicalBag", icons::MedicalBag()},
      {"Gun", icons::Pistol()},
      {"Lock", icons::Lock()},
      {"Star", icons::Star()},
      {"Settings", icons::Gear()},
      {"Sound", icons::Speaker()},
      {"Music", icons::Music()},
      {"Close", icons::Close()},
      {"Back", icons::Back()},
      {"Play", icons::Play()},
      {"Shop", icons::Shop()},
      {"SignInGift", icons::Gift()},
      {"LuckyWheel", icons::Wheel()},
      {"Leaderboard", icons::Leaderboard()},
      {"Profile", icons::Profile()},
      {"Video", icons::Video()},
      {"Rate", icons::Rate()},
      {"Quit", icons::Power()},
      {"Reload", icons::Reload()},
      {"Check", icons::Check()},
      {"Plus", icons::Plus()},
      {"Skull", icons::Skull()},
      {"Bomb", icons::Bomb()},
  };
  for (const auto& [name, shape] : list) {
    Image img(128, 128);
    // White keeps the picture neutral, so multiplying it by a tint gives the tint itself.
    img.Fill(Unit(shape, 128, 10), kWhite);
    Save("Icons (white, tinted in use)", std::string("UI/Icons/") + name, img);
  }
  {
    // Sound and music "off" share one slash so the pair reads as one family.
    const Sdf slash = Segment({14, 14}, {86, 86}, 6);
    for (const auto& [name, shape] : {std::pair{"SoundOff", icons::Speaker()}, std::pair{"MusicOff", icons::Music()}}) {
      Image img(128, 128);
      // A wider slash is cut out before the real one is added, which leaves a gap of 6 units on
      // either side. Without it the white slash would melt into the white icon.
      img.Fill(Unit(Union(Subtract(shape, Grow(slash, 6)), slash), 128, 10), kWhite);
      Save("Icons (white, tinted in use)", std::string("UI/Icons/") + name, img);
    }
  }
}

// ---- coloured pictures: rewards, classes, ranks ------------------------------------------

void Colored(Image& img, const Sdf& shape, const Paint& paint) {
  // Expects a shape already in pixels. Shadow, dark outline and paint must come in this order,
  // because the shadow is the widest and would otherwise cover the outline. Holes in the shape
  // shrink as it grows, so the dark layers also creep into them.
  img.Fill(Move(Grow(shape, 3), {0, 3}), WithAlpha(kInk, 0.55f), 5);
  img.Fill(Grow(shape, 2.5f), Hex(0x10141A));
  img.Fill(shape, paint);
}

Image CoinPicture() {
  Image img(128, 128);
  // At a scale of 1.08 the coin's radius becomes 47.5, so the engraved ring of radius 41 below
  // lies well inside its edge.
  const Sdf coin = Unit(icons::Coin(), 128, 10);
  Colored(img, coin, RadialGradient({48, 40}, 90, Hex(0xFFE082), Hex(0xD48F12)));
  img.Fill(Ring({64, 64}, 41, 3), Hex(0xB8770C));
  // The star is filled first and its outline painted over the fill's edge. The line is centred on
  // that edge, half inside and half outside.
  img.Fill(Unit(icons::CoinMark(), 128, 10), VerticalGradient(36, Hex(0xFFF2B8), 92, Hex(0xE9A92A)));
  img.Fill(Outline(Unit(icons::CoinMark(), 128, 10), 1.5f), Hex(0xB8770C));
  return img;
}

Image GrenadePicture() {
  Image img(128, 128);
  Colored(img, Unit(icons::Grenade(), 128, 10), VerticalGradient(30, Hex(0x9BAA5E), 110, Hex(0x4D5A27)));
  return img;
}

Image MedicalPicture() {
  Image img(128, 128);
  const Sdf bag = Unit(icons::MedicalBag(), 128, 10);
  img.Fill(Unit(icons::MedicalCross(), 128, 10), kWhite);
  Colored(img, bag, VerticalGradient(30, Hex(0xF06A5C), 110, Hex(0xA9271F)));
  // The bag has a cross-shaped hole, and the shadow and outline from Colored reach into it.
  // Painting the cross again after Colored covers that spill and leaves clean white arms.
  img.Fill(Unit(icons::MedicalCross(), 128, 10), kWhite);
  return img;
}

Image GunPicture() {
  Image img(128, 128);
  // Uses almost the full width instead of Unit's margin of 10, because the rifle is long and flat:
  // it covers about x 7 to 120 but y 62 to 94.
  Colored(img, Place(icons::Rifle(), {6, 16}, 116), VerticalGradient(40, Hex(0xC9D2DA), 90, Hex(0x5D6A75)));
  return img;
}

// Hexagonal badge: the frame every class and leaderboard picture sits in.
void Badge(Image& img) {
  // The size comes from the width alone, so the picture has to be square.
  const float s = static_cast<float>(img.Width());
  std::vector<vec2> hex;
  for (int i = 0; i < 6; ++i) {
    // Starting at -90 puts a corner at the top. At 128 pixels the corners are 58.9 from the
    // centre.
    const float a = (60.0f * i - 90) * 3.14159265f / 180;
    hex.push_back(vec2(s / 2, s / 2) + vec2(std::cos(a), std::sin(a)) * (s * 0.46f));
  }
  // Shrinks the hexagon by 3, and the later Grow by 3 gives back the original polygon with its
  // sharp corners. The difference is the amber rim, 3 pixels wide.
  const Sdf shape = Grow(Polygon(hex), -3);
  img.Fill(Move(Grow(shape, 3), {0, 3}), WithAlpha(kInk, 0.5f), 5);
  img.Fill(Grow(shape, 3), kAmberDark);
  img.Fill(shape, VerticalGradient(0, Hex(0x35414C), s, Hex(0x161B21)));
  img.Fill(Outline(Grow(shape, -5), 1.5f), WithAlpha(kAmber, 0.5f));
}

void Pictures(engine::TextSystem& text) {
  Save("Rewards", "SignIn/RewardType/Coin", CoinPicture());
  Save("Rewards", "SignIn/RewardType/Grenade", GrenadePicture());
  Save("Rewards", "SignIn/RewardType/MedicalBag", MedicalPicture());
  Save("Rewards", "SignIn/RewardType/Gun", GunPicture());

  const std::pair<const char*, Sdf> classes[] = {
      {"Knife", icons::Knife()},           {"Pistola", icons::Pistol()}, {"Rifle", icons::Rifle()},
      {"MachineGun", icons::MachineGun()}, {"Sniper", icons::Sniper()},  {"Grenade", icons::Grenade()},
      {"Howitzer", icons::Launcher()},
  };
  for (const auto& [name, shape] : classes) {
    Image img(128, 128);
    Badge(img);
    // Compact shapes get a 68-pixel box in the middle of the badge. The long weapons get 88, set 4
    // pixels higher, so they fill the badge's width. The names are turned into strings because
    // comparing the char pointers would compare addresses.
    const bool upright = std::string(name) == "Grenade" || std::string(name) == "Pistola";
    const Sdf placed = upright ? Place(shape, {30, 30}, 68) : Place(shape, {20, 16}, 88);
    img.Fill(placed, VerticalGradient(40, kWhite, 90, Hex(0xC9D2DA)));
    Save("Weapon classes", std::string("Shop/WeaponType/") + name, img);
  }

  const std::pair<const char*, Sdf> titles[] = {
      {"HeadShot", icons::Head()}, {"Kill", icons::Skull()}, {"Defuse", icons::Bomb()}};
  for (const auto& [name, shape] : titles) {
    Image img(128, 128);
    Badge(img);
    img.Fill(Place(shape, {32, 30}, 64), VerticalGradient(30, kWhite, 96, Hex(0xC9D2DA)));
    // The reticle's centre lands on (64, 54), close to the middle of the head, which is at about
    // (64, 56).
    if (std::string(name) == "HeadShot") img.Fill(Place(icons::Reticle(), {44, 34}, 40), kAmber);
    // The bar fits the window cut into the bomb: that window's centre maps to about (64, 64) and
    // its half size to 9.6 by 4.5.
    if (std::string(name) == "Defuse") img.Fill(Box({64, 63}, {8, 3}, 1), kRed);
    Save("Leaderboard", std::string("LeaderBoard/LeaderBoardTitleImg/") + name, img);
  }

  // A row for each rank from 1 to 3. Columns are the light centre of the face, its outer shade,
  // and the dark tone shared by rim, engraved ring and digit.
  const Color medals[3][3] = {{Hex(0xFFE58A), Hex(0xE0A21E), Hex(0x9A6A0A)},
                              {Hex(0xF1F4F7), Hex(0xA9B4BE), Hex(0x66717B)},
                              {Hex(0xF2B98A), Hex(0xC27A43), Hex(0x7E4520)}};
  for (int rank = 1; rank <= 3; ++rank) {
    const Color* m = medals[rank - 1];
    Image img(128, 128);
    // The two ribbons are painted before the medal. They end at y 60 and the medal starts at 40,
    // so their lower ends disappear behind it.
    img.Fill(Polygon({{30, 0}, {52, 0}, {70, 60}, {48, 60}}), VerticalGradient(0, Hex(0x3C5A8A), 60, Hex(0x28406A)));
    img.Fill(Polygon({{98, 0}, {76, 0}, {58, 60}, {80, 60}}), VerticalGradient(0, kRed, 60, Hex(0x9A2A22)));
    const vec2 c{64, 80};
    img.Fill(Circle(c + vec2(0, 3), 40), WithAlpha(kInk, 0.5f), 6);
    img.Fill(Circle(c, 40), m[2]);
    img.Fill(Circle(c, 36), RadialGradient(c - vec2(12, 14), 60, m[0], m[1]));
    img.Fill(Ring(c, 29, 2), WithAlpha(m[2], 0.8f));
    // The digit is centred on x, but y is the top of the text, so 58 has to be adjusted by hand if
    // the size of 40 changes.
    img.Text(text, std::to_string(rank), {64, 58}, 40, m[2], true, true);
    Save("Leaderboard", fmt::format("LeaderBoard/Rank/Rank{}", rank), img);
  }
}

// ---- avatars ---------------------------------------------------------------------------------

void Avatars(engine::TextSystem& text) {
  // Colours are plain 0xRRGGBB numbers turned into Color while drawing. The headgear number
  // selects a case in the switch below, and 3, 8, 9 and 10 are also tested outside it, so
  // renumbering means changing those tests too.
  struct Look {
    std::uint32_t bgTop, bgBottom, skin, uniform, gear;
    int headgear;
  };
  const Look looks[12] = {
      {0x5E6B3A, 0x2E3520, 0xE0AC85, 0x4B5530, 0x5E6B3A, 0},   // helmet
      {0x7A2E2A, 0x3A1614, 0xC68A62, 0x3B4231, 0x8E2A24, 1},   // beret
      {0x3C5A7A, 0x1C2C3E, 0xF1C7A1, 0x2F3E4E, 0x1E2730, 2},   // cap
      {0x2E3338, 0x15181B, 0x9C6A48, 0x22272C, 0x1A1D21, 3},   // balaclava
      {0x8C7650, 0x4A3E2A, 0x7A4E32, 0x6E5E42, 0x2A2F35, 4},   // headset
      {0x4E6B6A, 0x243534, 0xE8B896, 0x3F4F3A, 0x6B2A24, 5},   // bandana
      {0x59503C, 0x2C271D, 0xD39B74, 0x5B5238, 0x4B4A2E, 6},   // helmet and goggles
      {0x6B7A3C, 0x343C1C, 0xB07650, 0x56643A, 0x7D7448, 7},   // boonie hat
      {0x3A3F46, 0x1B1E22, 0xE0AC85, 0x2E3338, 0x3B4148, 8},   // gas mask
      {0x2B4A5E, 0x132430, 0x5E3B26, 0x25333D, 0x1F2A33, 9},   // hood
      {0x8A5A2E, 0x44291A, 0xF1C7A1, 0x3D3A30, 0x17191C, 10},  // sunglasses
      {0x5A4A6A, 0x2A2234, 0xC68A62, 0x363A40, 0x4A5A3A, 11},  // beanie
  };
  // Position in the table decides the file number, HeadSprite1 to HeadSprite12. Reordering the
  // rows would change the face behind an existing number.
  for (int i = 0; i < 12; ++i) {
    const Look& k = looks[i];
    Image img(128, 128);
    const Sdf frame = Box({64, 64}, {63, 63}, 20);
    img.Fill(frame, VerticalGradient(0, Hex(k.bgTop), 128, Hex(k.bgBottom)));
    auto P = [](const Sdf& s) { return Place(s, {0, 0}, 128); };
    // Coordinates are in the 0..100 box, scaled by 1.28. Clipping to the frame matters for the
    // shoulders, which run down to 128 units, and for wide hats.
    auto F = [&](const Sdf& s, Color c) { img.Fill(Intersect(P(s), frame), c); };
    const Color skin = Hex(k.skin), shade = Mix(Hex(k.skin), kInk, 0.25f), gear = Hex(k.gear);
    // The hood has two parts: this back piece goes under the head, and its front with the face
    // opening is added in case 9.
    if (k.headgear == 9) F(Ellipse({50, 52}, {27, 30}), gear);
    // Back to front: shoulders, collar, neck, ears, face. The face goes last so that it covers the
    // inner halves of the ears and the top of the neck.
    F(Box({50, 104}, {40, 24}, 20), Hex(k.uniform));
    F(Polygon({{40, 80}, {60, 80}, {50, 94}}), shade);
    F(Box({50, 74}, {8.5f, 9}), shade);
    F(Circle({31, 53}, 4.5f), shade);
    F(Circle({69, 53}, 4.5f), shade);
    F(Ellipse({50, 52}, {19, 22}), skin);
    const Color eye = Hex(0x1A1D21);
    // These three bring their own eyes, lenses or glasses in the switch, so the plain eyes and
    // brows are left out.
    const bool eyesCovered = k.headgear == 3 || k.headgear == 8 || k.headgear == 10;
    if (!eyesCovered) {
      F(Circle({42.5f, 54}, 2.3f), eye);
      F(Circle({57.5f, 54}, 2.3f), eye);
      F(Box({42.5f, 48.5f}, {4, 1}, 1), Mix(skin, kInk, 0.5f));
      F(Box({57.5f, 48.5f}, {4, 1}, 1), Mix(skin, kInk, 0.5f));
    }
    // The mouth has its own test because sunglasses hide the eyes but leave the mouth visible.
    if (k.headgear != 8 && k.headgear != 3) F(Box({50, 64}, {4.5f, 1}, 1), Mix(skin, kInk, 0.45f));
    // An ellipse slightly larger than the head, cut at y 41 to keep the crown. It serves as the
    // cap in case 2 and as hair under the gear in cases 4, 8 and 10.
    const Sdf cap = Intersect(Ellipse({50, 44}, {22, 20}), Halfplane({50, 41}, {0, 1}));
    switch (k.headgear) {
      case 0:
        F(Intersect(Ellipse({50, 44}, {25, 22}), Halfplane({50, 44}, {0, 1})), gear);
        F(Box({50, 43}, {26, 3}, 2), Mix(gear, kInk, 0.3f));
        F(Segment({30, 46}, {36, 68}, 1.2f), Mix(gear, kInk, 0.4f));
        break;
      case 1:
        F(Rotate(Ellipse({46, 35}, {25, 10}), {46, 35}, -10), gear);
        F(Circle({60, 35}, 3), kGold);
        F(Box({50, 42}, {19, 2}, 2), Mix(gear, kInk, 0.4f));
        break;
      case 2:
        F(cap, gear);
        F(Ellipse({63, 41}, {16, 4}), Mix(gear, kInk, 0.3f));
        break;
      case 3:
        // One unit larger than the face in both directions, so it covers the skin completely. The
        // eye slot and the eyes are then painted back on top.
        F(Ellipse({50, 52}, {20, 23}), gear);
        F(Box({50, 54}, {14, 4.5f}, 4), skin);
        F(Circle({43, 54}, 2.2f), eye);
        F(Circle({57, 54}, 2.2f), eye);
        break;
      case 4:
        F(cap, Hex(0x2A2018));
        // The upper half circle of radius 23 ends near x 27 and 73, where the ear cups painted
        // next cover its ends.
        F(Arc({50, 50}, 23, 4, 180, 360), gear);
        F(Box({28.5f, 54}, {4.5f, 8}, 3), gear);
        F(Box({71.5f, 54}, {4.5f, 8}, 3), gear);
        F(Segment({30, 60}, {44, 68}, 1.3f), gear);
        break;
      case 5:
        F(Intersect(Ellipse({50, 46}, {20.5f, 21}), Halfplane({50, 42}, {0, 1})), gear);
        F(Polygon({{68, 40}, {80, 36}, {78, 46}}), gear);
        break;
      case 6:
        F(Intersect(Ellipse({50, 44}, {25, 22}), Halfplane({50, 44}, {0, 1})), gear);
        // The strap goes over the helmet first, then the two amber lenses on top of it.
        F(Box({50, 40}, {22, 4}, 3), Hex(0x2A2D30));
        F(Ellipse({42, 40}, {6, 3.2f}), Hex(0xF2A33A));
        F(Ellipse({58, 40}, {6, 3.2f}), Hex(0xF2A33A));
        break;
      case 7:
        // A wide, flat ellipse makes the brim. The crown is painted second, so its straight lower
        // edge rests on the middle of the brim.
        F(Ellipse({50, 38}, {33, 6}), gear);
        F(Intersect(Ellipse({50, 38}, {18, 14}), Halfplane({50, 38}, {0, 1})), Mix(gear, kInk, 0.15f));
        break;
      case 8:
        F(cap, Hex(0x3A2A1E));
        // The mask covers nose and mouth; the filter and the two lenses follow so that they lie on
        // top of it.
        F(Ellipse({50, 62}, {16, 13}), gear);
        F(Circle({50, 68}, 6), Mix(gear, kInk, 0.4f));
        F(Circle({42, 52}, 5), Hex(0x9FB4C4));
        F(Circle({58, 52}, 5), Hex(0x9FB4C4));
        break;
      // The opening sits 5 lower than the hood, so the rim is 12 thick at the top (y 22 to 34) and
      // 2 at the bottom (y 76 to 78).
      case 9: F(Subtract(Ellipse({50, 50}, {25, 28}), Ellipse({50, 55}, {18, 21})), gear); break;
      case 10:
        F(cap, Hex(0x2A2018));
        F(Box({50, 53}, {16, 3.5f}, 2.5f), eye);
        break;
      case 11:
        F(Intersect(Ellipse({50, 42}, {21, 19}), Halfplane({50, 43}, {0, 1})), gear);
        F(Box({50, 41}, {21, 4}, 2), Mix(gear, kInk, 0.3f));
        break;
    }
    // Painted last, so the faint rim runs over shoulders and headgear and gives the avatars the
    // same edge.
    img.Fill(Outline(Box({64, 64}, {62, 62}, 19), 2), WithAlpha(kWhite, 0.18f));
    Save("Avatars", fmt::format("HeadSprite/HeadSprites/HeadSprite{}", i + 1), img);
  }
  Image unknown(128, 128);
  const Sdf frame = Box({64, 64}, {63, 63}, 20);
  unknown.Fill(frame, VerticalGradient(0, Hex(0x3A434C), 128, Hex(0x1E242A)));
  // The box starts at (14, 22) with size 100, which centres the bust across the width and sets it
  // low. The clip keeps it inside the rounded frame.
  unknown.Fill(Intersect(Place(icons::Profile(), {14, 22}, 100), frame), Hex(0x56616B));
  unknown.Text(text, "?", {64, 24}, 44, kText, true, true);
  unknown.Fill(Outline(Box({64, 64}, {62, 62}, 19), 2), WithAlpha(kWhite, 0.18f));
  Save("Avatars", "HeadSprite/UnKnown/Unknown", unknown);
}

// ---- flags -------------------------------------------------------------------------------------

void Flags() {
  constexpr int W = 96, H = 64;
  // One pixel stays clear around the flag, and the corners are rounded by 6. The lambda F in the
  // loop at the end clips the flag's shapes to this frame, so painters may draw past the edges.
  const Sdf frame = Box({W / 2.0f, H / 2.0f}, {W / 2.0f - 1, H / 2.0f - 1}, 6);
  using Painter = std::function<void(Image&, std::function<void(const Sdf&, Color)>)>;
  // Returns a painter which keeps its own copies of the colours and weights, so it can be stored
  // in the map and run later. Without weights the stripes are equal; weights 1, 2, 1 share the 64
  // rows as 16, 32, 16.
  auto hStripes = [&](std::vector<std::uint32_t> colors, std::vector<float> weights = {}) {
    return [=](Image&, std::function<void(const Sdf&, Color)> F) {
      std::vector<float> w = weights.empty() ? std::vector<float>(colors.size(), 1.0f) : weights;
      float total = 0;
      for (float x : w) total += x;
      float y = 0;
      for (std::size_t i = 0; i < colors.size(); ++i) {
        const float h = H * w[i] / total;
        // Stripes other than the last are half a pixel larger above and below. Edges that fall
        // between pixel rows would otherwise be half covered from both sides and let transparency
        // through as a seam.
        F(Box({W / 2.0f, y + h / 2}, {W, h / 2 + (i + 1 < colors.size() ? 0.5f : 0)}), Hex(colors[i]));
        y += h;
      }
    };
  };
  auto vStripes = [&](std::vector<std::uint32_t> colors) {
    return [=](Image&, std::function<void(const Sdf&, Color)> F) {
      const float w = static_cast<float>(W) / colors.size();
      for (std::size_t i = 0; i < colors.size(); ++i)
        F(Box({w * i + w / 2, H / 2.0f}, {w / 2 + 0.5f, H}), Hex(colors[i]));
    };
  };
  // Layers from the back: field, white diagonals, narrower red ones, white upright cross, narrower
  // red cross. The order makes the cross interrupt the diagonals and leaves white edges beside the
  // red.
  auto unionJack = [](std::function<void(const Sdf&, Color)> F, float w, float h) {
    F(Box({w / 2, h / 2}, {w, h}), Hex(0x012169));
    F(Union(Segment({0, 0}, {w, h}, h * 0.1f), Segment({w, 0}, {0, h}, h * 0.1f)), kWhite);
    F(Union(Segment({0, 0}, {w, h}, h * 0.035f), Segment({w, 0}, {0, h}, h * 0.035f)), Hex(0xC8102E));
    F(Union(Box({w / 2, h / 2}, {w, h * 0.167f}), Box({w / 2, h / 2}, {h * 0.167f, h})), kWhite);
    F(Union(Box({w / 2, h / 2}, {w, h * 0.1f}), Box({w / 2, h / 2}, {h * 0.1f, h})), Hex(0xC8102E));
  };
  // A disc with triangular rays spread evenly around it. The rays start at 1.1 times the radius
  // and end at 1.9, so a thin gap separates them from the disc.
  auto sun = [](vec2 c, float r, int rays) {
    std::vector<Sdf> parts{Circle(c, r)};
    for (int i = 0; i < rays; ++i)
      parts.push_back(
          Rotate(Polygon({c + vec2(-r * 0.3f, -r * 1.1f), c + vec2(r * 0.3f, -r * 1.1f), c + vec2(0, -r * 1.9f)}), c,
                 360.0f * i / rays));
    return Union(std::move(parts));
  };
  // The map is sorted by key, so flags are drawn, saved and shown on the sheet in alphabetical
  // order, wherever they are added here.
  std::map<std::string, Painter> flags;
  flags["US"] = [&](Image& img, auto F) {
    hStripes({0xB22234, 0xFFFFFF, 0xB22234, 0xFFFFFF, 0xB22234, 0xFFFFFF, 0xB22234, 0xFFFFFF, 0xB22234, 0xFFFFFF,
              0xB22234, 0xFFFFFF, 0xB22234})(img, F);
    // Thirteen stripes are 4.92 pixels high, and seven of them make 34.5, the height of this
    // field, so its lower edge meets a stripe boundary.
    F(Box({20, 17.25f}, {20, 17.25f}), Hex(0x3C3B6E));
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 6; ++c) F(Star({4 + c * 6.4f + (r % 2) * 3.2f, 4 + r * 6.5f}, 2.3f, 1, 5), kWhite);
  };
  flags["GB"] = [&](Image&, auto F) { unionJack(F, W, H); };
  flags["CN"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0xDE2910));
    F(Star({16, 16}, 9.5f, 3.8f, 5), Hex(0xFFDE00));
    const vec2 small[4] = {{32, 6.5f}, {38.5f, 13}, {38.5f, 22}, {32, 28}};
    // The small stars get different turns, 40 degrees apart: -150, -110, -70 and -30.
    for (int i = 0; i < 4; ++i) F(Star(small[i], 3.2f, 1.3f, 5, -90.0f + 20.0f * (i - 1.5f) * 2), Hex(0xFFDE00));
  };
  flags["TW"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0xFE0000));
    F(Box({24, 16}, {24, 16}), Hex(0x000095));
    F(sun({24, 16}, 6, 12), kWhite);
    // A blue disc inside the white one, then a smaller white disc, leaves a blue ring one pixel
    // wide around the centre.
    F(Circle({24, 16}, 5.2f), Hex(0x000095));
    F(Circle({24, 16}, 4.2f), kWhite);
  };
  flags["HK"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0xDE2910));
    // The ellipse's centre is 10 above the pivot and its half length is 10, so a petal starts at
    // the flag's centre. Five copies stand 72 degrees apart.
    for (int i = 0; i < 5; ++i) F(Rotate(Ellipse({48, 22}, {5, 10}), {48, 32}, 72.0f * i), kWhite);
  };
  flags["JP"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), kWhite);
    F(Circle({48, 32}, 19), Hex(0xBC002D));
  };
  flags["BR"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0x009C3B));
    F(Polygon({{48, 6}, {88, 32}, {48, 58}, {8, 32}}), Hex(0xFFDF00));
    F(Circle({48, 32}, 14), Hex(0x002776));
    // The band is part of a much larger ring whose centre lies below and left; intersecting with
    // the disc keeps just the curve across it.
    F(Intersect(Ring({40, 48}, 24, 3), Circle({48, 32}, 14)), kWhite);
  };
  flags["PT"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0xFF0000));
    F(Box({19, 32}, {19.5f, 32}), Hex(0x006600));
    F(Ring({38, 32}, 10, 3), Hex(0xFFCC00));
    F(Box({38, 32}, {6, 7}, 2), kWhite);
    F(Box({38, 31}, {4.5f, 5.5f}, 1.5f), Hex(0xFF0000));
  };
  flags["DE"] = hStripes({0x000000, 0xDD0000, 0xFFCE00});
  flags["FR"] = vStripes({0x0055A4, 0xFFFFFF, 0xEF4135});
  flags["ES"] = [&](Image& img, auto F) {
    // Builds the stripe painter and runs it at once, so that the emblem can go on top.
    hStripes({0xAA151B, 0xF1BF00, 0xAA151B}, {1, 2, 1})(img, F);
    F(Box({30, 32}, {6, 8}, 3), Hex(0xAA151B));
    F(Box({30, 24}, {7, 2}, 1), Hex(0xC8A000));
  };
  flags["IT"] = vStripes({0x009246, 0xFFFFFF, 0xCE2B37});
  flags["RU"] = hStripes({0xFFFFFF, 0x0039A6, 0xD52B1E});
  flags["KR"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), kWhite);
    const vec2 c{48, 32};
    F(Circle(c, 15), Hex(0x003478));
    F(Intersect(Circle(c, 15), Halfplane(c, {-0.55f, -0.83f})), Hex(0xCD2E3A));
    // Perpendicular to the half-plane's normal, so it runs along the dividing line. The two
    // circles of half the radius sit on that line and turn the straight split into an S curve.
    const vec2 axis = glm::normalize(vec2(0.83f, -0.55f));
    F(Circle(c + axis * 7.5f, 7.5f), Hex(0x003478));
    F(Circle(c - axis * 7.5f, 7.5f), Hex(0xCD2E3A));
    const vec2 corners[4] = {{18, 12}, {78, 52}, {78, 12}, {18, 52}};
    const float angles[4] = {-34, -34, 34, 34};
    for (int i = 0; i < 4; ++i)
      for (int b = 0; b < 3; ++b)
        F(Rotate(Box(corners[i] + vec2(0, (b - 1) * 3.6f), {7, 1.2f}), corners[i], angles[i]), Hex(0x000000));
  };
  flags["IN"] = [&](Image& img, auto F) {
    hStripes({0xFF9933, 0xFFFFFF, 0x138808})(img, F);
    F(Ring({48, 32}, 8, 1.6f), Hex(0x000080));
    // A spoke runs from the centre to the ring, 8 pixels up, and is repeated in steps of 30
    // degrees.
    for (int i = 0; i < 12; ++i) F(Rotate(Box({48, 28}, {0.5f, 4}), {48, 32}, 30.0f * i), Hex(0x000080));
  };
  flags["ID"] = hStripes({0xCE1126, 0xFFFFFF});
  flags["MX"] = [&](Image& img, auto F) {
    vStripes({0x006847, 0xFFFFFF, 0xCE1126})(img, F);
    F(Ellipse({48, 32}, {7, 8}), Hex(0x8C5A2B));
    F(Intersect(Ring({48, 34}, 9, 2), Halfplane({48, 34}, {0, -1})), Hex(0x2E7D32));
  };
  flags["CA"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), kWhite);
    F(Box({12, 32}, {12, 32}), Hex(0xFF0000));
    F(Box({84, 32}, {12, 32}), Hex(0xFF0000));
    // The outline is mirrored about x 48: (57, 18) pairs with (39, 18), (70, 28) with (26, 28). A
    // change to one side needs its twin on the other.
    F(Union(Polygon({{48, 12}, {52, 20}, {57, 18}, {55, 30}, {63, 24}, {64, 29}, {70, 28}, {66, 36}, {69, 38},
                     {56, 46}, {57, 50}, {49, 49}, {49, 56}, {47, 56}, {47, 49}, {39, 50}, {40, 46}, {27, 38},
                     {30, 36}, {26, 28}, {32, 29}, {33, 24}, {41, 30}, {39, 18}, {44, 20}}),
            Circle({48, 40}, 0.1f)),
      Hex(0xFF0000));
  };
  flags["AU"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0x012169));
    unionJack(F, 48, 32);
    F(Star({24, 48}, 6, 2.8f, 7), kWhite);
    const vec2 cross[5] = {{72, 12}, {62, 28}, {84, 26}, {72, 52}, {77, 36}};
    // The last star is the small one with five points; the others are larger and have seven.
    for (int i = 0; i < 5; ++i) F(Star(cross[i], i == 4 ? 2 : 3.5f, i == 4 ? 1 : 1.6f, i == 4 ? 5 : 7), kWhite);
  };
  flags["TR"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0xE30A17));
    // A smaller circle, shifted right, is cut from the larger. The crescent is 7.2 thick on the
    // left, and the cut passes the right edge by 0.8, which opens it.
    F(Subtract(Circle({36, 32}, 16), Circle({40, 32}, 12.8f)), kWhite);
    F(Star({58, 32}, 7, 2.8f, 5, 180), kWhite);
  };
  flags["VN"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0xDA251D));
    F(Star({48, 33}, 18, 7, 5), Hex(0xFFFF00));
  };
  // The weights add up to 6, so the middle stripe takes a third of the height and the others a
  // sixth.
  flags["TH"] = hStripes({0xA51931, 0xF4F5F8, 0x2D2A4A, 0xF4F5F8, 0xA51931}, {1, 1, 2, 1, 1});
  flags["PH"] = [&](Image& img, auto F) {
    hStripes({0x0038A8, 0xCE1126})(img, F);
    F(Polygon({{0, 0}, {55, 32}, {0, 64}}), kWhite);
    F(sun({17, 32}, 5, 8), Hex(0xFCD116));
    for (vec2 s : {vec2(6, 8), vec2(6, 56), vec2(43, 32)}) F(Star(s, 3, 1.2f, 5), Hex(0xFCD116));
  };
  flags["MY"] = [&](Image& img, auto F) {
    hStripes({0xCC0001, 0xFFFFFF, 0xCC0001, 0xFFFFFF, 0xCC0001, 0xFFFFFF, 0xCC0001, 0xFFFFFF, 0xCC0001, 0xFFFFFF,
              0xCC0001, 0xFFFFFF, 0xCC0001, 0xFFFFFF})(img, F);
    // Fourteen stripes are 4.57 pixels high; the field's 36.6 covers eight of them.
    F(Box({24, 18.3f}, {24, 18.3f}), Hex(0x010066));
    F(Subtract(Circle({19, 18}, 11), Circle({22, 18}, 9)), Hex(0xFFCC00));
    F(Star({34, 18}, 8, 3.5f, 14), Hex(0xFFCC00));
  };
  flags["SG"] = [&](Image& img, auto F) {
    hStripes({0xEF3340, 0xFFFFFF})(img, F);
    F(Subtract(Circle({20, 16}, 10), Circle({24, 16}, 9)), kWhite);
    for (int i = 0; i < 5; ++i)
      F(Star(vec2(30, 16) + vec2(std::cos((72.0f * i - 90) * 0.01745f), std::sin((72.0f * i - 90) * 0.01745f)) * 5.5f,
             2, 0.8f, 5),
        kWhite);
  };
  flags["AR"] = [&](Image& img, auto F) {
    hStripes({0x74ACDF, 0xFFFFFF, 0x74ACDF})(img, F);
    F(sun({48, 32}, 5, 16), Hex(0xF6B40E));
  };
  flags["PL"] = hStripes({0xFFFFFF, 0xDC143C});
  flags["NL"] = hStripes({0xAE1C28, 0xFFFFFF, 0x21468B});
  flags["SE"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0x006AA7));
    // The upright bar is left of the centre, at x 34, and its half width of 5 matches the level
    // bar's half height.
    F(Union(Box({48, 32}, {48, 5}), Box({34, 32}, {5, 32})), Hex(0xFECC00));
  };
  flags["SA"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0x006C35));
    // The creed is a script band; at flag-icon size it reads as a line of strokes above the sword.
    for (int i = 0; i < 9; ++i)
      F(Box({26 + i * 5.5f, 24 + (i % 3 - 1) * 1.5f}, {2, 0.8f + (i % 2) * 1.5f}, 0.8f), kWhite);
    F(Union({Box({50, 42}, {24, 1.4f}), Polygon({{26, 40.6f}, {26, 43.4f}, {21, 42}}), Box({70, 42}, {1.2f, 4}),
             Box({75, 42}, {4, 1.6f}, 1)}),
      kWhite);
  };
  flags["UA"] = hStripes({0x0057B7, 0xFFD700});
  flags["CH"] = [&](Image&, auto F) {
    F(Box({48, 32}, {48, 32}), Hex(0xDA291C));
    F(Union(Box({48, 32}, {14, 4.5f}), Box({48, 32}, {4.5f, 14})), kWhite);
  };
  for (auto& [code, draw] : flags) {
    Image img(W, H);
    // Made anew for each flag because it has to paint into that flag's image. Painters receive it
    // as a parameter and so don't need to know about the frame.
    auto F = [&](const Sdf& s, Color c) { img.Fill(Intersect(s, frame), c); };
    draw(img, F);
    // A fine dark rim keeps white flags visible on light rows.
    img.Fill(Outline(Box({W / 2.0f, H / 2.0f}, {W / 2.0f - 1.5f, H / 2.0f - 1.5f}, 5.5f), 1), WithAlpha(kInk, 0.35f));
    Save("Country flags", "CountryCodeIcon/" + code, img);
  }
}

// ---- contact sheet -------------------------------------------------------------------------

void ContactSheet(engine::TextSystem& text) {
  // Section names in order of first appearance. The linear search keeps that order, which a sorted
  // set would lose.
  std::vector<std::string> sections;
  for (const Entry& e : gEntries)
    if (std::find(sections.begin(), sections.end(), e.section) == sections.end()) sections.push_back(e.section);
  // 1800 / 140 gives 12 columns by integer division.
  constexpr int kWidth = 1800, kCell = 120, kLabel = 22, kCols = kWidth / (kCell + 20);
  // The top 520 pixels hold the title, palette, mock dialog and type samples. The sections'
  // heights are added first because an Image can't grow once it is made.
  int height = 520;
  for (const std::string& s : sections) {
    int n = 0;
    for (const Entry& e : gEntries) n += e.section == s;
    // Must agree with the drawing loop at the end: 50 for the heading and 158 for a row. The 27
    // white icons need (27 + 11) / 12 = 3 rows, so their section takes 50 + 474 = 524 pixels.
    height += 50 + ((n + kCols - 1) / kCols) * (kCell + kLabel + 16);
  }
  Image sheet(kWidth, height);
  // The full size is passed as half extents, so the box reaches far past the sheet and its edge
  // pixels are fully covered.
  sheet.Fill(Box({kWidth / 2.0f, height / 2.0f}, {kWidth, static_cast<float>(height)}),
             VerticalGradient(0, Hex(0x12171C), static_cast<float>(height), Hex(0x0B0E11)));
  sheet.Text(text, "VELMAR STRIKE — interface sprites", {40, 28}, 40, kText, true);
  sheet.Text(text, "gen_sprites output; palette, type scale and a mock dialog at reference size (1334 × 750)", {40, 80},
             20, kSteelLight);

  // Palette swatches.
  const std::pair<const char*, Color> palette[] = {{"Ink", kInk},
                                                   {"Panel", kPanelTop},
                                                   {"Stroke", kStroke},
                                                   {"Steel", kSteel},
                                                   {"Steel light", kSteelLight},
                                                   {"Text", kText},
                                                   {"Amber", kAmber},
                                                   {"Amber light", kAmberLight},
                                                   {"Amber dark", kAmberDark},
                                                   {"Olive", kOlive},
                                                   {"Red", kRed},
                                                   {"Green", kGreen},
                                                   {"Gold", kGold}};
  // The count repeats the length of the palette table; adding a colour means raising it.
  for (int i = 0; i < 13; ++i) {
    const float x = 40.0f + i * 96;
    sheet.Fill(Box({x + 40, 150}, {40, 26}, 8), palette[i].second);
    sheet.Fill(Outline(Box({x + 40, 150}, {40, 26}, 8), 1), WithAlpha(kWhite, 0.15f));
    sheet.Text(text, palette[i].first, {x + 40, 182}, 15, kSteelLight, false, true);
  }

  // Mock dialog built only from the sliced sprites, at the size a 1334 × 750 screen shows it.
  auto find = [&](const std::string& name) -> const Entry& {
    for (const Entry& e : gEntries)
      if (e.name == name || e.path == name) return e;
    return gEntries.front();
  };
  // Stretches a sprite with its own border, the same numbers that went into its sidecar. A sprite
  // without one is scaled as a whole.
  auto sliced = [&](const std::string& name, float x, float y, float w, float h) {
    const Entry& e = find(name);
    sheet.DrawScaled(e.image, x, y, w, h, e.border);
  };
  const float dx = 40, dy = 230;
  sliced("Window", dx, dy, 620, 270);
  sliced("PanelHeader", dx + 14, dy + 14, 592, 56);
  sheet.Text(text, "DAILY SIGN-IN", {dx + 34, dy + 26}, 28, kText, true);
  sliced("ButtonRound", dx + 556, dy + 20, 44, 44);
  sheet.DrawScaled(find("Close").image, dx + 566, dy + 30, 24, 24);
  for (int d = 0; d < 4; ++d) {
    const float cx = dx + 30 + d * 110;
    // The second card shows the selected frame, whose centre is transparent, so the window's own
    // surface lies behind its reward.
    sliced(d == 1 ? "FrameSelected" : "PanelInset", cx, dy + 86, 96, 100);
    const char* rewards[4] = {"Coin", "Grenade", "MedicalBag", "Gun"};
    // The full path is needed here: a short name such as Grenade also belongs to a weapon
    // silhouette and an icon, and the silhouette was saved first.
    sheet.DrawScaled(find(std::string("SignIn/RewardType/") + rewards[d]).image, cx + 18, dy + 92, 60, 60);
    sheet.Text(text, fmt::format("第{}天", d + 1), {cx + 48, dy + 156}, 18, kText, false, true);
  }
  sliced("ProgressTrack", dx + 470, dy + 100, 130, 26);
  // Starts at the track's corner with the same height but 86 of its 130 pixels in width, which
  // shows a bar about two thirds full.
  sliced("ProgressFill", dx + 470, dy + 100, 86, 26);
  sliced("SwitchOn", dx + 470, dy + 140, 76, 38);
  sheet.DrawScaled(find("SwitchKnob").image, dx + 508, dy + 139, 40, 40);
  // At 56 pixels high the borders of 32 and 28 don't fit, so DrawScaled reduces them to 29.9 and
  // 26.1 and no vertical middle is left.
  sliced("ButtonPrimary", dx + 330, dy + 200, 200, 56);
  sheet.Text(text, "CLAIM", {dx + 430, dy + 212}, 26, Hex(0x2A1A08), true, true);
  sliced("ButtonSecondary", dx + 110, dy + 200, 200, 56);
  sheet.Text(text, "LATER", {dx + 210, dy + 212}, 26, kText, true, true);

  // Type scale in the five languages.
  const float tx = 720;
  sheet.Text(text, "Title 40 bold — MISSION COMPLETE", {tx, 232}, 40, kText, true);
  sheet.Text(text, "Header 30 bold — 武器商店 · 武器商店 · 武器ショップ", {tx, 290}, 30, kAmber, true);
  sheet.Text(text, "Body 24 — Defuse the bomb before time runs out.", {tx, 340}, 24, kText);
  sheet.Text(text, "Body 24 — 在倒计时归零前拆除炸弹。 在倒數歸零前拆除炸彈。", {tx, 376}, 24, kText);
  sheet.Text(text, "Body 24 — 爆弾を解除せよ！ Desarme a bomba antes do fim.", {tx, 412}, 24, kText);
  sheet.Text(text, "Caption 18 — secondary text, stats, hints", {tx, 452}, 18, kSteelLight);

  // Starts below the fixed upper part, then moves down by the amounts counted into the height
  // above.
  int y = 530;
  for (const std::string& s : sections) {
    sheet.Text(text, s, {40, static_cast<float>(y)}, 24, kAmber, true);
    sheet.Fill(Box({40 + 860, y + 38.0f}, {860, 0.75f}), WithAlpha(kStroke, 1));
    y += 50;
    // Counts sprites of this section alone, so the cells stay packed: i % 12 is the column and i /
    // 12 the row.
    int i = 0;
    for (const Entry& e : gEntries) {
      if (e.section != s) continue;
      const float cx = 40.0f + (i % kCols) * (kCell + 20);
      const float cy = static_cast<float>(y + (i / kCols) * (kCell + kLabel + 16));
      sheet.Fill(Box({cx + kCell / 2.0f, cy + kCell / 2.0f}, {kCell / 2.0f, kCell / 2.0f}, 8), Hex(0x1A2027));
      // Shrinks a picture to fit 104 pixels, which leaves 8 around it in the cell, but doesn't
      // enlarge it. The 512 x 256 scope becomes 104 x 52, while the 8-pixel white square stays as
      // it is.
      const float scale = std::min({1.0f, 104.0f / e.image.Width(), 104.0f / e.image.Height()});
      const float w = e.image.Width() * scale, h = e.image.Height() * scale;
      // No border is passed, so the sprite appears as drawn, without slicing.
      sheet.DrawScaled(e.image, cx + (kCell - w) / 2, cy + (kCell - h) / 2, w, h);
      sheet.Text(text, e.name, {cx + kCell / 2.0f, cy + kCell + 4}, e.name.size() > 16 ? 11.0f : 13.0f, kSteelLight,
                 false, true);
      ++i;
    }
    y += ((i + kCols - 1) / kCols) * (kCell + kLabel + 16);
  }
  fs::create_directories(gRoot / "docs");
  // Written directly and not through Save, so the sheet stays out of resources/ and out of the
  // sprite count.
  sheet.SavePng((gRoot / "docs" / "sprites-contact-sheet.png").string());
}

}  // namespace

int main(int argc, char** argv) {
  gRoot = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  // Checked before anything is drawn, so a wrong folder ends with exit code 2 and doesn't get a
  // new tree of pictures.
  if (!fs::exists(gRoot / "resources")) {
    fmt::print(stderr, "usage: gen_sprites REPO_ROOT (no resources/ folder under {})\n", gRoot.string());
    return 2;
  }
  engine::TextSystem text;
  // Medals, the unknown avatar and the contact sheet need text. Loading the fonts first means that
  // a failure ends the run before a file is written.
  if (!text.LoadDefaultFonts()) return 2;
  // The order of these calls sets the order of sections on the contact sheet. ContactSheet has to
  // come last because it draws what the others have put into gEntries.
  Panels();
  Buttons();
  Controls();
  Hud();
  WhiteGuns();
  Overlays();
  Icons();
  Pictures(text);
  Avatars(text);
  Flags();
  ContactSheet(text);
  // Counts recorded sprites, including those whose write was reported as failed; such a failure
  // doesn't change the exit code either.
  fmt::print("gen_sprites: {} sprites written under {}\n", gEntries.size(), (gRoot / "resources").string());
  return 0;
}
