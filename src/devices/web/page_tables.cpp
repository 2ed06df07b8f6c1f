/*
 * Joins the game's compile-time constants into one JSON object; only the palette needs a loop.
 */
#include "devices/web/page_tables.h"

#include <cstdio>

#include "devices/sound/sound_thread.h"
#include "devices/sound/tone_renderer.h"
#include "devices/terminal/terminal_colors.h"

namespace {

// Seventeen significant digits let a double be read back exactly.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

}  // namespace

std::string PageTablesJson() {
  std::string json = "{\"palette\": [";
  for (int colour = 0; colour < 16; ++colour) {
    if (colour > 0) json += ", ";
    // Written in decimal, since JSON has no hexadecimal numbers: 0xFF would appear as 255.
    json += std::to_string(ToTerminalColor(colour, kTrueColour).index);
  }
  json += "], \"level\": " + Number(ToneRenderer::kLevel);
  json += ", \"edgeSeconds\": " +
          Number(static_cast<double>(ToneRenderer::kEdgeFrames) / ToneRenderer::kSampleRate);
  json += ", \"restAfterSeconds\": " + Number(SoundThread::kHoldSeconds) + "}";
  return json;
}
