#pragma once
// The names of the game's events. A literal with the same text names the same event.
#include <string_view>

class EventStringEnum {
 public:
  // GameState just entered.
  static constexpr std::string_view OnGameStateChanged = "On_Game_State_Changed";
  static constexpr std::string_view OnGameEnd = "On_Game_End";
  static constexpr std::string_view OnHeadshotEnemy = "On_Headshot_Enemy";
  static constexpr std::string_view OnWeaponFired = "On_Weapon_Fired";
  static constexpr std::string_view OnC4BombNumChanged = "On_C4Bomb_Num_Changed";
  // bool entering (false: leaving), C4Explosion_Competitive* the bomb.
  static constexpr std::string_view OnPlayerEnterC4Area = "On_Player_Enter_C4_Area";
  // GameObject* the pick-up, string weapon display name, int weapon index.
  static constexpr std::string_view OnPickUpWeaponItem = "ON_PICK_UP_WEAPON_ITEM";
  // float look sensitivity.
  static constexpr std::string_view OnSensitivityValueChanged = "ON_SENSITIVITY_VALUE_CHANGED_EVENT";
  static constexpr std::string_view OnVolumeChanged = "ON_VOLUME_CHANGED";
  // int coin total before the change; the new total is in the player record.
  static constexpr std::string_view OnMoneyNumChanged = "ON_MONEYNUM_CHANGED";
  static constexpr std::string_view OnGrenadeNumChanged = "On_Grenade_Num_Changed";
  // bool zoom started (false: stopped).
  static constexpr std::string_view OnAWMZoomSelected = "On_AWM_ZOOM_SELECTED";
  // bool shown, string name of the selecting object.
  static constexpr std::string_view OnAWMSelected = "On_AWM_SELECTED";
  // string map name, int map index, bool locked.
  static constexpr std::string_view OnChooseMap = "ON_CHOOSE_MAP_EVENT";
  // string map name.
  static constexpr std::string_view OnSelectedMapChanged = "On_OnSelectedMapChanged";
  static constexpr std::string_view OnUnlockMapByMoney = "On_OnUnlockMapByCost";
  static constexpr std::string_view OnSelfInfoChanged = "On_OnSelfInfoChanged";
  static constexpr std::string_view OnPlayFabLoginSuccess = "On_OnPlayFabLoginSuccess";
  static constexpr std::string_view OnPlayFabLeaderBoardChanged = "On_OnPlayFabLeaderBoardChanged";
  // PlayFabPlayerInfo the leaderboard entry whose picture arrived.
  static constexpr std::string_view OnLeaderboardPlayerInfoChanged = "On_OnLeaderboardPlayerInfoChanged";
  static constexpr std::string_view OnHighlyRecommentedDataDownload = "On_HighlyRecommentedData_DownLoad";
  static constexpr std::string_view OnCommonRecommentedIconChanged = "On_Common_Recommented_Icon_Chanegd";
  // int coins just earned in the match (a kill, a head shot, a defused bomb): the HUD shows them.
  static constexpr std::string_view OnShowKillReward = "On_Show_Kill_Reward";
  // glm::vec3 unit direction from the player toward the shot that is hitting it (world space).
  static constexpr std::string_view OnPlayerHitFrom = "On_Player_Hit_From";
  // The player record asks to be uploaded whole; the cloud save (GamePlayData) hears it.
  static constexpr std::string_view OnUploadPlayerRecord = "On_Upload_Player_Record";
  // The back key is quitting the game: the online client forgets the player's credentials.
  static constexpr std::string_view OnQuitByBackKey = "On_Quit_By_Back_Key";
  // The start scene's windows were cleared: the ad banners hide.
  static constexpr std::string_view OnHideBanners = "On_Hide_Banners";
  // bool a promotion icon is available.
  static constexpr std::string_view OnPromotionAdsOn = "ON_Promotion_Ads_On";
};
