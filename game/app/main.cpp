/*
 * Hands over to RunGame, whose result becomes the process exit code.
 */
#include "game/app/Boot.h"

int main(int argc, char** argv) { return RunGame(argc, argv); }
