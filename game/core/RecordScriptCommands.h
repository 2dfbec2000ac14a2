#pragma once
// expect-player-int / -float / -string KEY V: a value as the player record reads it, the
// record's default while the key was never written (docs/automation.md).
void RegisterRecordScriptCommands();
