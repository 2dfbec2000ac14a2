#pragma once
// wait-online SECONDS: headless runs wait in real time until the player-service client's calls
// have completed and their answers have run on the main thread, or fail at the time-out.
void RegisterOnlineScriptCommands();
