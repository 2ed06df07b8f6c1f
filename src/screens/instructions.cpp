// One framed page: the beast, the allowance, the arrows and trail, the clue tone, the series.
#include "screens/instructions.h"

#include <array>

#include "console/console.h"
#include "screens/boxes.h"

namespace {

// A line of text and the screen row it goes on; the column is the same for the whole page.
struct Line {
  int row;
  const char* text;
};

// Rows left out, such as 5 and 10, stay blank between paragraphs. Text starts at column 4 and the
// frame's right side stands in column 80, so a line has room for 76 characters. The array's size
// must follow the number of entries: one too few leaves a null text at the end.
constexpr std::array<Line, 17> kPage = {{
    {2, "     The quimble is a heart-shaped beast who is hiding somewhere on the"},
    {3, "screen.  Your job is to find him in the fewest possible moves.  A 'move'"},
    {4, "is one press of the <Enter> key."},
    {6, "     To begin, first answer the prompt, 'How many moves will be allowed?'"},
    {7, "If you're a beginner, you might enter 20 or even a larger number.  Inter-"},
    {8, "mediates might enter 15.  10 or fewer is expert territory.  The largest"},
    {9, "number you may enter is 2000 (!)"},
    {11, "     Your position on the screen is marked by an 'O.'  Move about by"},
    {12, "pressing the four arrow keys.  A string of dots will mark the route you"},
    {13, "have taken.  When you want a clue to the quimble's location--or if you"},
    {14, "think you've found him--press <Enter>.  If the quimble is at that spot,"},
    {15, "he will appear.  If he's not there, a tone will tell how how close you are"},
    {16, "to him.  The higher the tone, the closer you are."},
    {18, "     The game ends when you have found the quimble or when you have made as"},
    {19, "many moves as you are allowed.  You may then begin a new game.  The program"},
    {20, "keeps track of the best score for each session of play."},
    {22, "     Press a key to begin . . . ."},
}};

}  // namespace

void ShowInstructions() {
  ClearScreen();
  DrawFrame(1, 1, 24, 80);
  for (const Line& line : kPage) {
    MoveCursor(line.row, 4);
    PrintText(line.text, kEndLine);
  }
  // Any key will do, so its value is dropped. The page stays up on return; AskMoveLimit clears it
  // before drawing its own screen.
  ReadKey();
}
