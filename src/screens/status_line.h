// Row 25 during play: moves taken, the allowance and the reversed title tag.
#pragma once

#include <cstdint>

constexpr int kStatusTagColumn = 54;
constexpr char kStatusTag[] = " Q  U  I  M  B  L  E ";
constexpr std::uint8_t kStatusTagForeground = 0;  // reversed
constexpr std::uint8_t kStatusTagBackground = 7;

void ShowStatus();
