/*
 * Defines the one global game state that the game's steps share.
 */
#include "game/game_state.h"

GameState game;
