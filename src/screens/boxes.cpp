// Both outlines make the same seven kinds of write in the same order, each a positioning and its
// write as one step; they differ in their characters and in which writes end the line.
#include "screens/boxes.h"

#include <string>

#include "console/console.h"

namespace {

// What sets one outline apart from another: five characters, and whether the top run, top right
// corner and bottom run are printed with the end of line. The remaining writes never end it.
struct Outline {
  char topLeft, topRight, bottomLeft, bottomRight, horizontal;
  bool topRunEndsLine, topRightEndsLine, bottomRunEndsLine;
};

constexpr char kSide = static_cast<char>(179);

// lastColumn must be greater than firstColumn, or the run's length turns negative and converts to
// a huge size. Columns 1 to 80 give a run of 78, the corners taking the other two.
void DrawOutline(const Outline& o, int firstRow, int firstColumn, int lastRow, int lastColumn) {
  const std::string run(static_cast<std::size_t>(lastColumn - firstColumn - 1), o.horizontal);
  const auto put = [](int row, int column, const std::string& text, bool endLine) {
    // Handlers run here and may move the cursor, so the check comes before the positioning, never
    // between it and the write.
    CheckEvents();
    MoveCursor(row, column);
    PrintText(text, endLine);
  };
  put(firstRow, firstColumn, std::string(1, o.topLeft), false);
  put(firstRow, firstColumn + 1, run, o.topRunEndsLine);
  put(firstRow, lastColumn, std::string(1, o.topRight), o.topRightEndsLine);
  put(lastRow, firstColumn, std::string(1, o.bottomLeft), false);
  put(lastRow, firstColumn + 1, run, o.bottomRunEndsLine);
  // The sides fill only the rows between the corners: rows 1 and 24 leave 2 to 23. The bottom
  // right corner waits until they are done.
  for (int row = firstRow + 1; row < lastRow; ++row) {
    put(row, firstColumn, std::string(1, kSide), false);
    put(row, lastColumn, std::string(1, kSide), false);
  }
  put(lastRow, lastColumn, std::string(1, o.bottomRight), false);
}

}  // namespace

void DrawFrame(std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
               std::int16_t lastColumn) {
  // The horizontal rules are double but the sides, shared through kSide, are single, so these
  // corners are the ones that join the two. The casts are needed because codes above 127 would be
  // a narrowing error in braces where char is signed.
  constexpr Outline kFrame{static_cast<char>(213),
                           static_cast<char>(184),
                           static_cast<char>(212),
                           static_cast<char>(190),
                           static_cast<char>(205),
                           false,
                           true,
                           false};
  DrawOutline(kFrame, firstRow, firstColumn, lastRow, lastColumn);
}

void DrawBox(std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
             std::int16_t lastColumn) {
  constexpr Outline kBox{static_cast<char>(218),
                         static_cast<char>(191),
                         static_cast<char>(192),
                         static_cast<char>(217),
                         static_cast<char>(196),
                         true,
                         true,
                         true};
  DrawOutline(kBox, firstRow, firstColumn, lastRow, lastColumn);
}
