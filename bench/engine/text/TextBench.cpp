// Glyph atlas build for every loading tip in all five languages, and paragraph layout.
#include <benchmark/benchmark.h>

#include "bench/common/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/text/TextLayout.h"

namespace {

// Used while Tips/Tips.json is not written yet: twenty tips per language, of the length real tips have.
const char* const kSample[5][20] = {
    {"Aim for the head: a headshot pays double coins.",
     "Reload behind cover, never in the open.",
     "Grenades bounce off walls; use them to clear corners.",
     "Crouch to steady your aim with rifles.",
     "Defuse the bomb before the timer reaches zero.",
     "Enemies come in waves; keep moving between them.",
     "The sniper scope slows your turning; switch weapons up close.",
     "Pick up dropped weapons to save ammunition.",
     "Medical bags restore your health during a mission.",
     "Win a mission to unlock the next level of the map.",
     "Spin the lucky wheel once a day for free.",
     "Sign in every day for bigger rewards.",
     "Watch a video to double the coins of a mission.",
     "Barrels explode: shoot them when enemies are near.",
     "Machine guns hold many rounds but kick hard.",
     "Try a new weapon for one mission before you buy it.",
     "Listen for footsteps to find hidden enemies.",
     "Your rank rises with every kill and defused bomb.",
     "Change your avatar and name in the profile screen.",
     "Lower the look sensitivity for precise aiming."},
    {"瞄准头部：爆头击杀可获得双倍金币。",
     "在掩体后换弹，不要在空旷处换弹。",
     "手榴弹会从墙壁反弹，用它清理拐角。",
     "蹲下可以让步枪的瞄准更稳定。",
     "在倒计时归零前拆除炸弹。",
     "敌人会分批出现，要在他们之间不断移动。",
     "狙击镜会降低转身速度，近距离请切换武器。",
     "捡起掉落的武器可以节省弹药。",
     "医疗包可以在任务中恢复生命值。",
     "赢得任务即可解锁地图的下一关。",
     "每天可以免费转动一次幸运转盘。",
     "每天签到可获得更丰厚的奖励。",
     "观看视频可使任务金币翻倍。",
     "油桶会爆炸：敌人靠近时射击它。",
     "机枪弹匣容量大，但后坐力很强。",
     "购买之前可以先试用新武器一局。",
     "留意脚步声来发现隐藏的敌人。",
     "每次击杀和拆弹都会提升你的排名。",
     "在个人资料界面更改头像和名字。",
     "降低视角灵敏度可以更精准地瞄准。"},
    {"瞄準頭部：爆頭擊殺可獲得雙倍金幣。",
     "在掩體後換彈，不要在空曠處換彈。",
     "手榴彈會從牆壁反彈，用它清理轉角。",
     "蹲下可以讓步槍的瞄準更穩定。",
     "在倒數歸零前拆除炸彈。",
     "敵人會分批出現，要在他們之間不斷移動。",
     "狙擊鏡會降低轉身速度，近距離請切換武器。",
     "撿起掉落的武器可以節省彈藥。",
     "醫療包可以在任務中恢復生命值。",
     "贏得任務即可解鎖地圖的下一關。",
     "每天可以免費轉動一次幸運轉盤。",
     "每天簽到可獲得更豐厚的獎勵。",
     "觀看影片可使任務金幣翻倍。",
     "油桶會爆炸：敵人靠近時射擊它。",
     "機槍彈匣容量大，但後座力很強。",
     "購買之前可以先試用新武器一局。",
     "留意腳步聲來發現隱藏的敵人。",
     "每次擊殺和拆彈都會提升你的排名。",
     "在個人資料介面更改頭像和名字。",
     "降低視角靈敏度可以更精準地瞄準。"},
    {"頭を狙え：ヘッドショットならコインが2倍。",
     "リロードは物陰で、開けた場所では避けよう。",
     "手榴弾は壁で跳ね返る。角の掃討に使おう。",
     "しゃがむとライフルの照準が安定する。",
     "タイマーがゼロになる前に爆弾を解除せよ。",
     "敵は波状に現れる。動き続けよう。",
     "スコープ中は旋回が遅い。近距離では武器を切り替えよう。",
     "落ちた武器を拾えば弾薬を節約できる。",
     "救急バッグでミッション中に体力を回復できる。",
     "ミッションに勝つとマップの次のレベルが開く。",
     "ラッキールーレットは1日1回無料で回せる。",
     "毎日サインインしてもっと大きな報酬を。",
     "動画を見るとミッションのコインが2倍に。",
     "ドラム缶は爆発する。敵が近づいたら撃て。",
     "マシンガンは装弾数が多いが反動が強い。",
     "購入前に新しい武器を1回試せる。",
     "足音を聞いて隠れた敵を見つけよう。",
     "キルと爆弾解除のたびにランクが上がる。",
     "プロフィール画面でアバターと名前を変更できる。",
     "視点感度を下げると精密に狙える。"},
    {"Mire na cabeça: um tiro na cabeça paga o dobro de moedas.",
     "Recarregue atrás de cobertura, nunca em campo aberto.",
     "Granadas ricocheteiam nas paredes; use-as para limpar cantos.",
     "Agache para estabilizar a mira dos fuzis.",
     "Desarme a bomba antes que o cronômetro chegue a zero.",
     "Os inimigos vêm em ondas; continue se movendo.",
     "A luneta deixa o giro mais lento; troque de arma de perto.",
     "Pegue armas caídas para economizar munição.",
     "Kits médicos restauram sua vida durante a missão.",
     "Vença uma missão para liberar o próximo nível do mapa.",
     "Gire a roleta da sorte uma vez por dia de graça.",
     "Entre todos os dias para ganhar recompensas maiores.",
     "Assista a um vídeo para dobrar as moedas da missão.",
     "Barris explodem: atire neles quando houver inimigos perto.",
     "Metralhadoras têm muita munição, mas o coice é forte.",
     "Experimente uma arma nova por uma missão antes de comprar.",
     "Ouça os passos para achar inimigos escondidos.",
     "Sua posição sobe a cada abate e bomba desarmada.",
     "Troque seu avatar e nome na tela de perfil.",
     "Diminua a sensibilidade para mirar com precisão."},
};

// Reads the tips from the asset and falls back to kSample when that yields no text at all.
// fromAsset tells the caller which source was used, since figures from the two are not comparable.
std::vector<std::string> LoadTips(bool& fromAsset) {
  std::vector<std::string> texts;
  std::ifstream in(VELMAR_RESOURCES_DIR "/Tips/Tips.json");
  if (in) {
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // check sends to the fallback.
    const auto doc = nlohmann::json::parse(buffer.str(), nullptr, false);
    // The order matters: doc is const, and operator[] on a const object must not be given a
    // missing key, so contains has to come first.
    if (!doc.is_discarded() && doc.contains("tips") && doc["tips"].is_array()) {
      // A language that is missing or not a string is skipped on its own, so a tip may add fewer
      // than five texts. One usable string is enough to keep the sample out.
      for (const auto& tip : doc["tips"])
        for (const char* key : {"english_Des", "chinese_Des", "chinese_Des_Tra", "japanese_Des", "portuguese_Des"})
          if (tip.contains(key) && tip[key].is_string()) texts.push_back(tip[key].get<std::string>());
    }
  }
  // Decided by what was collected, not by whether the file opened: an empty "tips" array also
  // leads to the sample, whose 5 x 20 entries give 100 texts.
  fromAsset = !texts.empty();
  if (!fromAsset)
    for (const auto& language : kSample)
      for (const char* tip : language) texts.emplace_back(tip);
  return texts;
}

// Creates one text system on the first call and keeps it for the rest of the process. The
// paragraph runs share it, so glyphs cached by one run are there for the next. Without fonts there
// is nothing to measure, so a failed load aborts.
engine::TextSystem& Fonts() {
  static engine::TextSystem* system = [] {
    auto* s = new engine::TextSystem();
    if (!s->LoadDefaultFonts()) std::abort();
    return s;
  }();
  return *system;
}

// Lays out every tip with an empty glyph cache in each iteration. The timer runs only for the
// layouts and the glyph work they cause; loading fonts and freeing the system are paused out. The
// argument is the font size.
void BM_BuildTipsAtlas(benchmark::State& state) {
  bool fromAsset = false;
  const std::vector<std::string> tips = LoadTips(fromAsset);
  state.SetLabel(fromAsset ? "Tips/Tips.json" : "embedded sample, 20 tips x 5 languages");
  engine::TextSettings settings;
  settings.fontSize = static_cast<float>(state.range(0));
  // Lives outside the loop, so the mesh object is reused from round to round while the text system
  // is replaced.
  engine::TextMesh mesh;
  std::size_t glyphs = 0;
  int pages = 0, pageSize = 0;
  for (auto _ : state) {
    // A fresh system each round: the atlas starts at its first small page as in a new run.
    state.PauseTiming();
    auto text = std::make_unique<engine::TextSystem>();
    if (!text->LoadDefaultFonts()) std::abort();
    engine::TextLayout layout(*text);
    state.ResumeTiming();
    // Laying every tip out is what fills the atlas in the game: the layout asks for each glyph.
    for (const std::string& tip : tips) layout.Layout(tip, settings, {900, 200}, mesh);
    // Makes the quads count as used, so the compiler cannot drop the layout work.
    benchmark::DoNotOptimize(mesh.quads.data());
    state.PauseTiming();
    // Read while the system still exists, as the reset below destroys the atlas. Each round
    // overwrites the values, so the counters show the last round, which lays out the same texts as
    // the others.
    glyphs = text->CachedGlyphCount();
    pages = text->Atlas().PageCount();
    pageSize = text->Atlas().Page(0).width;
    text.reset();
    state.ResumeTiming();
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.counters["pages"] = pages;
  state.counters["pageSize"] = pageSize;
  state.counters["texts"] = static_cast<double>(tips.size());
}
// Two font sizes, the second double the first, show how build time and page use grow with glyph
// size.
BENCHMARK(BM_BuildTipsAtlas)->Arg(28)->Arg(56)->Unit(benchmark::kMillisecond);

// Lays out one paragraph again and again with a warm glyph cache, and reports time and heap
// allocations per layout. The first argument picks Japanese over Latin, the second turns the
// shadow on.
void BM_LayoutParagraph(benchmark::State& state) {
  engine::TextSystem& text = Fonts();
  engine::TextLayout layout(text);
  engine::TextSettings settings;
  settings.fontSize = 24;
  settings.alignment = engine::TextAnchor::MiddleCenter;
  settings.shadow = state.range(1) != 0;
  std::string paragraph;
  // The limit counts UTF-8 bytes, markup included, and Japanese characters here take 3 bytes each,
  // hence 1500 against 500. Whole pieces are added until the limit is reached: Latin stops at 526
  // bytes after 16 pieces, Japanese at 1517 after 51.
  const bool cjk = state.range(0) != 0;
  // 500 characters: Latin words or Japanese, with a little markup as the game's texts have.
  for (int i = 0; paragraph.size() < (cjk ? 1500u : 500u); ++i) {
    // The fourth piece of every seven is coloured, so Latin gets 2 coloured runs (i = 3 and 10)
    // and Japanese gets 7.
    if (cjk)
      paragraph += i % 7 == 3 ? "<color=#FFB347>爆弾を解除せよ</color>、" : "敵の増援が接近中。";
    else
      paragraph += i % 7 == 3 ? "<color=#FFB347>defuse the bomb</color> " : "enemies approach from the north ";
  }
  engine::TextMesh mesh;
  // One layout before counting rasterises the glyphs and grows the mesh, so these one-off
  // allocations stay out of the per-layout figure. It must come before the count is read.
  layout.Layout(paragraph, settings, {800, 600}, mesh);
  const long before = static_cast<long long>(AllocationCount());
  for (auto _ : state) {
    layout.Layout(paragraph, settings, {800, 600}, mesh);
    benchmark::DoNotOptimize(mesh.quads.data());
  }
  // The counter covers the whole process, so only the difference from the earlier reading matters:
  // 300 more allocations over 100 iterations gives 3 per layout.
  state.counters["allocsPerLayout"] = static_cast<double>(static_cast<long long>(AllocationCount()) - before) /
                                      static_cast<double>(state.iterations());
  // Mesh figures come from the last layout. Text and settings never change in the loop, so they
  // describe every iteration.
  state.counters["quads"] = static_cast<double>(mesh.quads.size());
  state.counters["lines"] = mesh.lineCount;
  state.SetLabel(cjk ? "Japanese" : "Latin");
}
// Three runs: Latin, Japanese, and Latin with shadow. The first and last carry the same label and
// are told apart by the arguments in their names.
BENCHMARK(BM_LayoutParagraph)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
