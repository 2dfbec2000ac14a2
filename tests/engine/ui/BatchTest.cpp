/*
 * Checks what a laid-out canvas turns into: quads, vertices and the runs that are drawn with one
 * call each. The fixture builds a temporary resource folder with one bordered sprite, and tests
 * add boxes, text or whole templates to the canvas. Batch() runs a frame and returns the resulting
 * batch, so a test changes components, calls it and reads the vertices. Expected positions are
 * target pixels with y down, on a 1334 x 750 screen whose centre is (667, 375).
 */
#include <filesystem>
#include <fstream>

#include "UiFixture.h"
#include "engine/core/Resources.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRenderer.h"

using namespace engine;
namespace fs = std::filesystem;

class BatchTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    root = fs::temp_directory_path() / ("velmar-ui-" + std::to_string(::getpid()));
    // The process id keeps test processes running side by side apart; ids are reused, though, so
    // an old folder of the same name is cleared first.
    fs::remove_all(root);
    fs::create_directories(root / "UI");
    fs::copy_file(fs::path(VELMAR_RESOURCES_DIR) / "UI/Button/ButtonPrimary.png", root / "UI/Panel.png");
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before SetRoot and Load read the folder. The border is 28 on the left and 32 at the bottom,
    // which the sliced test measures.
    std::ofstream(root / "UI/Panel.sprite.json") << R"({"border":[28,32,28,28]})";
    Resources::SetRoot(root);
    panel = Resources::Load<Sprite>("UI/Panel");
    ASSERT_TRUE(panel);
  }
  void TearDown() override {
    UiTest::TearDown();
    Resources::UnloadAll();
    fs::remove_all(root);
  }
  // Creates missing folders on the way. Resources learns of the new file only when the caller runs
  // SetRoot again.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
  // Every call runs another frame. The result refers to the batch UiSystem holds, so vertex
  // pointers are taken anew after each call.
  const UiBatch& Batch() {
    Frame();
    return UiSystem::Get().batch();
  }
  fs::path root;
  std::shared_ptr<Sprite> panel;
};

TEST_F(BatchTest, QuadsSharingATextureMergeIntoOneRun) {
  std::vector<Image*> cards;
  for (int i = 0; i < 3; ++i) {
    cards.push_back(Box("Card", {-300.0f + 150.0f * float(i), 0}, {100, 100}));
    cards.back()->sprite = panel;
  }
  EXPECT_EQ(Batch().runs().size(), 1u);
  EXPECT_EQ(Batch().quadCount(), 3u);

  // Apart from each other, a plain rectangle between sprites does not split their run.
  Box("Divider", {300, 0}, {4, 100});
  Box("Last", {400, 0}, {100, 100})->sprite = panel;
  EXPECT_EQ(Batch().runs().size(), 2u);

  // What overlaps keeps its order: a badge on a card, a sprite sticker on the badge.
  Box("Badge", {0, 40}, {30, 30}, cards[0]->transform());
  // In canvas units the sticker spans y 40 to 60 and the badge 25 to 55, so they overlap. Moving
  // the sticker into the first sprite run would draw it under the badge; it needs a third run.
  Image* sticker = Box("Sticker", {-300, 50}, {20, 20});
  sticker->sprite = panel;
  const UiBatch& b = Batch();
  ASSERT_EQ(b.runs().size(), 3u);
  EXPECT_EQ(b.runs()[1].texture.kind, UiTextureKey::Kind::White);
  EXPECT_EQ(b.runs()[1].quadCount, 2u);  // divider and badge
  EXPECT_EQ(b.runs()[2].quadCount, 1u);  // the sticker, last
  EXPECT_FLOAT_EQ(b.vertices().back().position.x, 667 - 300 - 10);

  // In plain hierarchy order the badge, a child of the first card, is drawn before the second card
  // and so cuts the sprite run.
  UiSystem::Get().reorderForBatching = false;
  EXPECT_EQ(Batch().runs().size(), 5u);  // card, badge, two cards, divider, last and sticker
  // The switch lives in the shared UiSystem and the mask checks below batch with it on.
  UiSystem::Get().reorderForBatching = true;

  // Children of a mask get the mask's scissor rect, which starts a run of its own.
  Image* view = Box("View", {0, -200}, {200, 100});
  view->gameObject()->AddComponent<RectMask2D>();
  Box("Inside", {0, 0}, {50, 50}, view->transform());
  Box("OutOfView", {0, 400}, {50, 50}, view->transform());  // clipped away entirely: no quad
  const UiBatch& m = Batch();
  const UiRun* clipped = nullptr;
  // The run is found by its clip width, the 200 of the view.
  for (const UiRun& r : m.runs())
    if (r.clip.width == 200) clipped = &r;
  ASSERT_TRUE(clipped);
  EXPECT_EQ(clipped->quadCount, 1u);
  EXPECT_FLOAT_EQ(clipped->clip.x, 667 - 100);
  // The view's centre lies 200 below the screen centre, at 575, and its top edge half a height
  // above that: 525.
  EXPECT_FLOAT_EQ(clipped->clip.y, 375 + 200 - 50);  // target pixels, y down
}

TEST_F(BatchTest, SlicedImageKeepsItsCorners) {
  Image* img = Box("Panel", {0, 0}, {400, 200});
  img->sprite = panel;
  img->type = Image::Type::Sliced;
  const UiBatch& b = Batch();
  ASSERT_EQ(b.quadCount(), 9u);
  // The first quad is the bottom-left corner: 28 x 32 canvas units, as the border says.
  const UiVertex* q = &b.vertices()[0];
  // Vertex 0 of a quad is its top-left corner, 1 the top-right and 3 the bottom-left. So 1 minus 0
  // gives the width and 3 minus 0 the height.
  EXPECT_FLOAT_EQ(q[1].position.x - q[0].position.x, 28);
  EXPECT_FLOAT_EQ(q[3].position.y - q[0].position.y, 32);
  EXPECT_FLOAT_EQ(q[0].position.x, 667 - 200);
  EXPECT_FLOAT_EQ(q[3].position.y, 375 + 100);  // the bottom edge, y down
  // v runs down from the top of the 96-pixel-high sprite, so the upper edge of the bottom border
  // is at 64 / 96.
  EXPECT_FLOAT_EQ(q[0].uv.y, (96.0f - 32.0f) / 96.0f);

  // Too small for its borders: they shrink instead of overlapping.
  static_cast<RectTransform*>(img->transform())->sizeDelta = {28, 30};
  const UiBatch& small = Batch();
  float width = 0;
  for (std::size_t i = 0; i < small.quadCount(); ++i) {
    const UiVertex* v = &small.vertices()[i * 4];
    EXPECT_GE(v[1].position.x, v[0].position.x);
    // Adds up the quads that share the first quad's top edge, which is one row of patches. The
    // side borders want 28 + 28 = 56 but get 28 in total, and no patch may turn inside out.
    if (v[0].position.y == small.vertices()[0].position.y) width += v[1].position.x - v[0].position.x;
  }
  EXPECT_FLOAT_EQ(width, 28);
}

TEST_F(BatchTest, FilledImageShowsItsFillAmount) {
  Image* bar = Box("Bar", {0, 0}, {200, 20});
  bar->sprite = panel;
  bar->type = Image::Type::Filled;
  bar->fillAmount = 0.25f;
  const UiVertex* q = &Batch().vertices()[0];
  EXPECT_FLOAT_EQ(q[1].position.x - q[0].position.x, 50);
  // The texture is cut at the same fraction as the shape, so a partly filled bar shows part of the
  // sprite and does not squeeze it.
  EXPECT_FLOAT_EQ(q[1].uv.x, 0.25f);
  bar->fillOrigin = Image::Origin::Right;
  q = &Batch().vertices()[0];
  EXPECT_FLOAT_EQ(q[1].position.x, 667 + 100);
  // Filled from the right, the visible quarter begins at 1 - 0.25 of the sprite.
  EXPECT_FLOAT_EQ(q[0].uv.x, 0.75f);
  bar->fillAmount = 0;
  EXPECT_EQ(Batch().quadCount(), 0u);
}

TEST_F(BatchTest, ShadowAndGradientRecolourTheGraphic) {
  Image* img = Box("Badge", {0, 0}, {100, 100});
  auto* gradient = img->gameObject()->AddComponent<VerticalGradient>();
  gradient->topColor = {1, 1, 0, 1};
  gradient->bottomColor = {1, 0, 0, 1};
  auto* shadow = img->gameObject()->AddComponent<Shadow>();
  shadow->effectDistance = {3, -3};
  const UiBatch& b = Batch();
  // Two quads make eight vertices: 0 to 3 are the shadow, 4 to 7 the graphic itself.
  ASSERT_EQ(b.quadCount(), 2u);
  const UiVertex* s = &b.vertices()[0];  // the shadow, drawn first, offset right and down
  const UiVertex* q = &b.vertices()[4];
  EXPECT_FLOAT_EQ(s[0].position.x - q[0].position.x, 3);
  // The effect distance is in canvas units with y up, so -3 becomes +3 in target pixels.
  EXPECT_FLOAT_EQ(s[0].position.y - q[0].position.y, 3);
  EXPECT_EQ(s[0].color, glm::u8vec4(0, 0, 0, 128));
  EXPECT_EQ(q[0].color, glm::u8vec4(255, 255, 0, 255));  // top
  EXPECT_EQ(q[3].color, glm::u8vec4(255, 0, 0, 255));    // bottom

  // Canvas group alpha fades everything below; at 0 nothing is drawn or shown.
  auto* group = img->gameObject()->AddComponent<CanvasGroup>();
  group->alpha = 0.5f;
  // Half of 255 is 127.5, rounded up to 128.
  EXPECT_EQ(Batch().vertices()[4].color.a, 128);
  group->alpha = 0;
  EXPECT_EQ(Batch().quadCount(), 0u);
  EXPECT_FALSE(UiSystem::Get().IsShown(*img->gameObject()));
}

TEST_F(BatchTest, TemplateBuildsAWorkingScreen) {
  Write("UIInterface/Test/Small.template.json", R"({
    "name": "Small", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
    "components": [ { "type": "Canvas", "sortingOrder": 2 }, { "type": "CanvasScaler", "matchWidthOrHeight": 1 } ],
    "children": [
      { "name": "Panel",
        "rect": { "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [300, 200], "anchoredPosition": [20, -20] },
        "components": [ { "type": "Image", "sprite": "UI/Panel", "imageType": "Sliced", "color": "#FFC46A" } ],
        "children": [
          { "name": "Text_Title",
            "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [10, 10], "offsetMax": [-10, -10] },
            "components": [ { "type": "Text", "text": "<color=red>Hi</color>", "fontSize": 30, "alignment": "MiddleCenter" },
                            { "type": "Shadow" } ] },
          { "name": "Button_Close",
            "rect": { "anchorMin": [1, 1], "anchorMax": [1, 1], "sizeDelta": [40, 40] },
            "components": [ { "type": "Image" }, { "type": "Button", "pressedColor": "#808080FF", "targetGraphic": "Panel/Button_Close" } ] }
        ] } ] })");
  Resources::SetRoot(root);  // indexes the new file
  auto tpl = Resources::LoadOrThrow<Template>("UIInterface/Test/Small");
  ASSERT_TRUE(tpl);
  GameObject* screen = Instantiate(*tpl);
  Frame();
  GameObject* panelObj = screen->FindDeepChild("Panel");
  ASSERT_TRUE(panelObj);
  // Anchor and pivot are both the top-left corner, moved 20 right and 20 down. ScreenRect has y
  // up, so the top edge is at 730.
  Rect r = static_cast<RectTransform*>(panelObj->transform())->ScreenRect();
  EXPECT_NEAR(r.x, 20, 1e-3);
  EXPECT_NEAR(r.yMax(), 750 - 20, 1e-3);
  auto* title = screen->FindDeepChild("Text_Title");
  EXPECT_NEAR(static_cast<RectTransform*>(title->transform())->rect().width, 280, 1e-3);
  EXPECT_EQ(title->GetComponent<Text>()->text, "<color=red>Hi</color>");
  EXPECT_TRUE(UiSystem::Get().IsShown(*title));

  auto* close = screen->FindDeepChild("Button_Close")->GetComponent<Button>();
  // The template names the graphic by a path below its root, which must have been resolved to the
  // component by now.
  ASSERT_TRUE(close->targetGraphic);
  int clicks = 0;
  close->onClick.AddListener([&] { ++clicks; });
  EventSystem::current().PointerDown(3, Pointer(close));
  EventSystem::current().PointerUp(3, Pointer(close));
  EXPECT_EQ(clicks, 1);

  // A bad enum names the choices.
  Write("UIInterface/Test/Bad.template.json",
        R"({ "name": "Bad", "rect": {}, "components": [ { "type": "Image", "imageType": "Stretched" } ] })");
  Resources::SetRoot(root);
  // Caught by hand because the message is checked too. The error already comes from loading;
  // nothing is instantiated.
  try {
    Resources::LoadOrThrow<Template>("UIInterface/Test/Bad");
    FAIL() << "expected an error";
  } catch (const AssetError& e) {
    EXPECT_NE(std::string(e.what()).find("Simple, Sliced, Filled"), std::string::npos) << e.what();
  }
}

TEST_F(BatchTest, RendererGetsOneDrawPerRun) {
  for (int i = 0; i < 3; ++i) Box("Card", {-300.0f + 150.0f * float(i), 0}, {100, 100})->sprite = panel;
  Box("Plain", {300, 0}, {100, 100});
  const UiBatch& b = Batch();
  render::Renderer renderer;
  ASSERT_TRUE(renderer.Init({.headless = true}));
  {
    // The inner scope destroys the UiRenderer, which was built on the renderer, before Shutdown.
    UiRenderer ui(renderer);
    renderer.BeginFrame(1334, 750);
    ui.Draw(b);
    renderer.EndFrame();
    EXPECT_EQ(ui.spriteBatch().Runs().size(), b.runs().size());
    EXPECT_EQ(renderer.Stats().spriteQuads, 4);
    // Three cards share the sprite and the plain box has none: four quads, two draws.
    EXPECT_EQ(renderer.Stats().drawCalls, 2);
  }
  renderer.Shutdown();
}

TEST_F(BatchTest, GalleryTemplateLoadsAndLaysOut) {
  Resources::SetRoot(VELMAR_RESOURCES_DIR);
  auto tpl = Resources::LoadOrThrow<Template>("UIInterface/Gallery/UIGallery");
  ASSERT_TRUE(tpl);
  GameObject* gallery = Instantiate(*tpl, canvasObj->transform());
  Frame();
  for (const char* name : {"Button_Primary", "Toggle_Sound", "Slider_Volume", "InputField_Name", "Item_Gun", "Text_4"})
    EXPECT_TRUE(UiSystem::Get().IsShown(*gallery->FindDeepChild(name))) << name;
  // The grid is taller than its view: the content grew to hold four rows.
  auto* content = static_cast<RectTransform*>(gallery->FindDeepChild("Content")->transform());
  // Four rows of 100 with three gaps of 14 and 20 at both ends: 482.
  EXPECT_FLOAT_EQ(content->rect().height, 20 + 4 * 100 + 3 * 14 + 20);
  EXPECT_LT(UiSystem::Get().stats().runs, 80);
}

TEST_F(BatchTest, RichTextColoursItsGlyphs) {
  RectTransform* rt = Element("Text_Score", {0, 0}, {400, 60});
  auto* text = rt->gameObject()->AddComponent<Text>();
  text->text = "ab<color=#FF0000>cd</color>";
  text->color = {0, 1, 0, 1};
  text->fontSize = 30;
  const UiBatch& b = Batch();
  // One quad for each of the four letters and none for the tags. The colours sit in the vertices,
  // so both parts of the text share one run.
  ASSERT_EQ(b.quadCount(), 4u);
  ASSERT_EQ(b.runs().size(), 1u);
  EXPECT_EQ(b.runs()[0].texture.kind, UiTextureKey::Kind::GlyphPage);
  EXPECT_EQ(b.vertices()[0].color, glm::u8vec4(0, 255, 0, 255));
  // Vertex 12 opens the fourth quad, the letter d inside the colour tag.
  EXPECT_EQ(b.vertices()[12].color, glm::u8vec4(255, 0, 0, 255));
  // Glyphs start at the rect's left edge and stay inside it.
  EXPECT_GE(b.vertices()[0].position.x, 667 - 200 - 1e-3);
  EXPECT_LE(b.vertices()[0].position.y, 375 + 30);
}

TEST_F(BatchTest, PreserveAspectFitsTheSpriteInsideItsRect) {
  auto wide = Sprite::Create(Texture2D::Solid(200, 100, 0xFFFFFFFF));
  Image* img = Box("Image_Wide", {0, 0}, {100, 100});
  img->sprite = wide;
  img->preserveAspect = true;
  const UiVertex* q = &Batch().vertices()[0];
  // A 200 x 100 sprite in a 100 x 100 rect is scaled by 0.5 to 100 x 50, the largest size that
  // fits.
  EXPECT_FLOAT_EQ(q[1].position.x - q[0].position.x, 100);
  EXPECT_FLOAT_EQ(q[3].position.y - q[0].position.y, 50);
  EXPECT_FLOAT_EQ(q[0].position.y, 375 - 25);  // centred by the pivot
}
