// The player's marker, its trail, and the arrow-key handlers that move it over the board.
#pragma once

constexpr int kBumpFrequency = 40;  // a step against the edge

void PlaceMarker();
void MoveUp();
void MoveLeft();
void MoveRight();
void MoveDown();
void MarkTrail();
