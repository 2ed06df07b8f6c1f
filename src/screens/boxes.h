// Outlines of code page 437 box-drawing characters: the double-ruled frame around every full
// screen and the single-ruled box around the first game's question.
#pragma once

#include <cstdint>

void DrawFrame(std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
               std::int16_t lastColumn);
void DrawBox(std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
             std::int16_t lastColumn);
