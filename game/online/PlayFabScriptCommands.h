#pragma once
// Automation commands of the online side (real time: the network does not follow the virtual
// clock of a headless run):
//   expect-online logged-in|offline   wait up to 10 s for the log-in's answer, then check it
//   expect-board Kill|HeadShot|Defuse VALUE
//                                     download the board afresh (up to 10 s) and check the
//                                     player's own value on it
void RegisterPlayFabScriptCommands();
