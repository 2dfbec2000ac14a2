/*
 * Asks the shared ResourceManager for shipped sprites and checks what the lookups give for valid,
 * out-of-range and malformed arguments. The loaders are registered and the root is set before the
 * first lookup, because the pictures are loaded from under that root. UnloadAll at the end keeps
 * the loaded pictures from carrying over into other tests.
 */
#include <gtest/gtest.h>

#include "engine/core/Resources.h"
#include "engine/ui/Sprite.h"
#include "game/core/GameUtility.h"
#include "game/core/ResourceManager.h"

using namespace engine;

// Against the shipped pictures: the catalogue's paths must find them.
TEST(Pictures, CatalogueFindsTheShippedPictures) {
  RegisterUiAssetLoaders();
  Resources::SetRoot(VELMAR_RESOURCES_DIR);
  ResourceManager& rm = ResourceManager::GetInstance();
  auto heads = rm.GetHeadSprites();
  ASSERT_GE(heads.size(), 10u);
  EXPECT_EQ(heads[0]->name, "HeadSprite1");
  // As text "10" sorts ahead of "2", so index 1 is not the second number.
  EXPECT_EQ(heads[1]->name, "HeadSprite10") << "plain string order";
  ASSERT_TRUE(rm.GetHeadSprite(0));
  EXPECT_EQ(rm.GetHeadSprite(0)->name, "Unknown");
  EXPECT_EQ(rm.GetHeadSprite(-1)->name, "Unknown");
  // Ranks beyond either end take the nearest picture instead of giving null.
  EXPECT_EQ(rm.GetLeaderBoardRankIMg(7)->name, "Rank3");
  EXPECT_EQ(rm.GetLeaderBoardRankIMg(0)->name, "Rank1");
  EXPECT_TRUE(rm.GetGrayBtnSprite());
  EXPECT_TRUE(rm.GetShopTypeSprite("Sniper"));
  EXPECT_TRUE(rm.GetSignInRewardIcon("MedicalBag"));
  EXPECT_TRUE(rm.GetLeaderBoardTitleImg("HeadShot"));
  EXPECT_TRUE(rm.GetPlayerCountryImg("PT"));
  EXPECT_FALSE(rm.GetPlayerCountryImg("../GraySprite")) << "a code is a name, never a path";
  const auto& codes = rm.GetCountryCodeList();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "BR"), codes.end());

  auto sprite = GameUtility::TextureToSprite(*rm.GetGrayBtnSprite()->texture);
  ASSERT_TRUE(sprite && sprite->texture);
  EXPECT_EQ(sprite->texture->width, rm.GetGrayBtnSprite()->texture->width);
  EXPECT_EQ(sprite->texture->pixels[3], 255) << "the copy is opaque RGB";
  Resources::UnloadAll();
}
