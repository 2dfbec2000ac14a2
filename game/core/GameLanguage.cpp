#include "game/core/GameLanguage.h"

namespace {
GameLanguage gCurrent = GameLanguage::English;
}

GameLanguage GameLanguageSetting::Current() { return gCurrent; }
void GameLanguageSetting::Set(GameLanguage language) { gCurrent = language; }
