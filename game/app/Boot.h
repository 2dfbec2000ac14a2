#pragma once
// Start-up of the game process: settings, storage, resources, checks, then the main loop.
int RunGame(int argc, char** argv);
