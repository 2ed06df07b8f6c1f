/*
 * Defines the one game record that the header declares extern.
 */
#include "common/game_state.h"

GameState game;
