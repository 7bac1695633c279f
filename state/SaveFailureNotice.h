// The player is told once per run when the device would not keep the settings: a new
// best score would otherwise last only until the game is closed without a word.
#pragma once

#include <string>

// "Your best score could not be saved on this device: <reason>", as a message box the
// first time a save fails in this run; later failures only reach the log.
void tellSaveFailure(const std::string& reason);

// Routes every failed save of the preference store to tellSaveFailure().
void connectSaveFailureNotice();

// Forgets that the player was told, as a restarted app would (tests, the headless mode).
void resetSaveFailureNotice();
