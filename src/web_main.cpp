// Starts the game in the page. Each game session is a fresh instance of the module, so a replay
// from the page starts from nothing, as a new run does.
#include <emscripten.h>

#include <string>

#include "console/console.h"
#include "devices/web/page_tables.h"
#include "devices/web/web_device.h"
#include "flow/driver.h"

// clang-format off
EM_JS(void, PageEnded, (), { Module.page.ended(); });
EM_JS(int, PageShowsTones, (), { return Module.showTones ? 1 : 0; });
EM_JS(int, PageSpeaks, (), { return Module.speak ? 1 : 0; });
// clang-format on

// The page's tables, asked of an instance that runs no game.
extern "C" EMSCRIPTEN_KEEPALIVE const char* QuimblePageTables() {
  static const std::string tables = PageTablesJson();
  return tables.c_str();
}

int main() {
  static WebDevice device;  // outlives main: the page may still ask for the last screen
  InstallConsole(device);
  if (PageShowsTones()) TheConsole().ShowTones(ToneCueMarksOfTheGame());
  if (PageSpeaks()) TheConsole().Speak(SpeechMarksOfTheGame());
  try {
    RunProgram();
  } catch (const ProgramEnded&) {
  }
  TheConsole().Present();
  PageEnded();
  return 0;
}
