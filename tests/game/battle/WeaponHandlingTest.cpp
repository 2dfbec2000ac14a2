// Arming the player from the catalogue and the player record, and the reload timing of the
// mission's inventory.
#include "BattleFixture.h"

#include "game/battle/WeaponHandleControl.h"
#include "game/battle/ZoomReload.h"
#include "game/core/ArchiveData.h"
#include "game/weapons/WeaponManager.h"
#include "platform/fps/Inventory.h"
#include "platform/fps/WeaponHandler.h"

namespace {

// The player's weapon handler and inventory with lookups by weapon name. Both counts give -1 for a
// name the handler does not know, so a misspelt weapon cannot pass for one that is merely not
// owned, which counts 0.
struct Armed {
  platform::fps::WeaponHandler* hands = nullptr;
  platform::fps::Inventory* inventory = nullptr;
  int Items(const char* name) const {
    auto* w = hands->FindWeapon(name);
    return w ? inventory->ItemCount(w->itemType.get()) : -1;
  }
  // Also -1 for a weapon that has no unit type, since there is then no ammunition to count.
  int Spare(const char* name) const {
    auto* w = hands->FindWeapon(name);
    return w && w->unitType ? inventory->UnitCount(w->unitType.get()) : -1;
  }
};

class WeaponHandlingTest : public BattleTest {
 protected:
  // Builds the ground and the rig and lets two frames pass before looking for the player. Whatever
  // the test wants in the player record has to be stored before this call, because the arming
  // reads it while the rig starts.
  Armed Arm() {
    Ground();
    Rig();
    Frames(2);
    Armed a;
    a.hands = engine::GameObject::Find("Player")->GetComponent<platform::fps::WeaponHandler>();
    a.inventory = a.hands->GetComponent<platform::fps::Inventory>();
    return a;
  }
};

TEST_F(WeaponHandlingTest, NewPlayerGetsTheStartersTheScenesFirstWeaponAndOneLoadedGrenade) {
  Armed a = Arm();
  ASSERT_TRUE(WeaponHandleControl::Instance);
  EXPECT_EQ(a.hands->CurrentWeaponName(), WeaponManager::Instance->LocalFirstWeapon());
  for (const char* starter : {"Glintfang", "Needlejack", "Ravelin"}) EXPECT_EQ(a.Items(starter), 1) << starter;
  for (const char* bought : {"Rookhammer", "Hailwright", "Heronbolt", "Cinderhorn"})
    EXPECT_EQ(a.Items(bought), 0) << bought;
  // One grenade in all: it is the loaded one, so the spare count is 0 and not 1.
  EXPECT_EQ(a.Items("Grenade"), 1);
  EXPECT_EQ(a.Spare("Grenade"), 0);
  EXPECT_EQ(a.hands->FindWeapon("Grenade")->loadedRounds, 1);
}

TEST_F(WeaponHandlingTest, GrenadeCountSplitsIntoOneLoadedAndTheRestSpare) {
  // The stored number is divided as one item in hand and the remainder as units: 5 gives 1 and 4,
  // 2 gives 1 and 1, and 0 gives none of either. With no usable last weapon the player ends up
  // holding the Ravelin.
  struct Case {
    int stored;
    const char* lastUsed;
    int items, spare;
    const char* inHand;
  } cases[] = {
      {5, "", 1, 4, "Ravelin"},
      {0, "Grenade", 0, 0, "Ravelin"},  // nothing to throw: the last-used grenade is ignored
      {2, "Grenade", 1, 1, "Grenade"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each pass starts from fresh services and a new mission, so the count and last-used name of
    // the pass before do not carry over.
    Services().Reset(7);
    Begin(GameType::Normal, 1);
    ArchiveData::GetInstance().SetGrenadeNum(c.stored);
    ArchiveData::GetInstance().SetPlayerLastUsedWeaponName(c.lastUsed);
    Armed a = Arm();
    EXPECT_EQ(a.Items("Grenade"), c.items);
    EXPECT_EQ(a.Spare("Grenade"), c.spare);
    EXPECT_EQ(a.hands->CurrentWeaponName(), c.inHand);
    // The old rig must go before the next pass, or the search for "Player" in Arm could find the
    // previous one.
    engine::World::Get().Reset();
  }
}

TEST_F(WeaponHandlingTest, ATrialWeaponArmsExactlyOneMission) {
  ArchiveData::GetInstance().SetPlayerTryWeaponName("Heronbolt");
  Armed a = Arm();
  EXPECT_EQ(a.Items("Heronbolt"), 1);
  EXPECT_EQ(a.hands->CurrentWeaponName(), "Heronbolt");  // the first weapon handed out is in hand
  EXPECT_EQ(WeaponManager::Instance->TryWeaponName(), "Heronbolt");
  // The name is gone from the record as soon as the mission is armed, while WeaponManager still
  // knows it for the mission under way. That is what keeps the next mission from handing the
  // weapon out again.
  EXPECT_EQ(ArchiveData::GetInstance().GetPlayerTryWeaponName(), "");
}

TEST_F(WeaponHandlingTest, DeadPlayerHoldsNothingAndCannotSwitch) {
  Arm();
  WeaponHandleControl* c = WeaponHandleControl::Instance;
  // Far more than the player's health, so he is dead at once. The control stays usable after that:
  // it refuses the switch and answers with an empty name and a clip count of 0.
  GameManager::Instance->DamagePlayerHealth(1000.0f);
  EXPECT_FALSE(c->SetWeaponByName("Needlejack"));
  EXPECT_EQ(c->GetCurrentWeaponName(), "");
  EXPECT_EQ(c->GetCurrentWeaponItemAmmoClipCount(), 0);
}

// The second flag matters only when the first is set. The base wait is 0.3 s, the first flag adds
// 1 s to it, and both together add 2 s.
TEST(ZoomReloadTest, DryPullWaitsLongerForAScopedRifle) {
  EXPECT_DOUBLE_EQ(ZoomReload::DryReloadDelay(false, false), 0.3);
  EXPECT_DOUBLE_EQ(ZoomReload::DryReloadDelay(false, true), 0.3);
  EXPECT_DOUBLE_EQ(ZoomReload::DryReloadDelay(true, false), 1.3);
  EXPECT_DOUBLE_EQ(ZoomReload::DryReloadDelay(true, true), 2.3);
}

}  // namespace
