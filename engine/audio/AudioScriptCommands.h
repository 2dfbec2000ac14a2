#pragma once
namespace engine {
// expect-sound CLIP / expect-no-sound CLIP: whether a clip started since the last of these
// checks (from the audio system's record of started sounds).
void RegisterAudioScriptCommands();
}  // namespace engine
