// The 80 x 25 text screen on a canvas, in the PC's own font and colours: the text mode's own
// 640 x 400 pixels, of which only the cells that changed are drawn again. Shown at least that
// large, the canvas holds them as they are; shown smaller, it holds them at the size shown,
// each pixel the average of those it covers, so that no row or column of them is dropped.
'use strict';

const QuimbleScreen = (() => {
  const kRows = 25;
  const kColumns = 80;
  const kBlinkBit = 16;
  const { kWidth, kHeight } = QuimbleGlyphs;

  // A colour 0xRRGGBB as a canvas pixel: bytes R, G, B, A in memory, as a little-endian word.
  const Pixel = (rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >>> 16)) >>> 0;

  // `onPaint(changed)` is told after every paint whether anything on the canvas changed.
  function Attach(canvas, onPaint) {
    const context = canvas.getContext('2d', { alpha: false });
    canvas.width = kColumns * kWidth;
    canvas.height = kRows * kHeight;
    const image = new ImageData(kColumns * kWidth, kRows * kHeight);
    const pixels = new Uint32Array(image.data.buffer);
    let reduced = null;  // shown smaller: { image, across, down } at the size shown

    // What the canvas shows: three bytes a cell (character, foreground, background), the
    // cursor and the blink's phase. null: nothing drawn yet.
    const screen = {
      shown: null,
      cursor: { row: 0, column: 0, visible: false },
      blinkOn: true,
      framesPainted: 0,
      lastPaint: 0,
      lastFrame: 0,
      frameShows: 0,  // the paint that frame shows
    };

    function DrawCell(cells, index, cursorHere, blinkOn) {
      const character = cells[3 * index];
      const foreground = cells[3 * index + 1];
      const background = screen.palette[cells[3 * index + 2] & 7];
      const ink = screen.palette[foreground & 15];
      const glyphShown = (foreground & kBlinkBit) === 0 || blinkOn;
      const left = (index % kColumns) * kWidth;
      const top = Math.floor(index / kColumns) * kHeight;
      for (let y = 0; y < kHeight; ++y) {
        let bits = glyphShown ? QuimbleGlyphs.Bits(character, y) : 0;
        // The text mode's cursor: an underline on the glyph's last two rows.
        if (cursorHere && y >= kHeight - 2) bits = 0xff;
        let at = (top + y) * image.width + left;
        for (let x = 0; x < kWidth; ++x) pixels[at++] = bits & (0x80 >> x) ? ink : background;
      }
    }

    const CursorIndex = (cursor) => (cursor.visible && cursor.column <= kColumns
      ? (cursor.row - 1) * kColumns + cursor.column - 1 : -1);

    // Draws the cells that differ from what the canvas shows, and nothing else.
    function Paint(cells, cursor, blinkOn) {
      const cursorIndex = CursorIndex(cursor);
      const oldCursor = CursorIndex(screen.cursor);
      const shown = screen.shown;
      let first = kRows * kColumns;
      let last = -1;
      for (let i = 0; i < kRows * kColumns; ++i) {
        const changed = shown === null || cells[3 * i] !== shown[3 * i] ||
          cells[3 * i + 1] !== shown[3 * i + 1] || cells[3 * i + 2] !== shown[3 * i + 2] ||
          (blinkOn !== screen.blinkOn && (cells[3 * i + 1] & kBlinkBit) !== 0) ||
          ((i === cursorIndex) !== (i === oldCursor));
        if (!changed) continue;
        DrawCell(cells, i, i === cursorIndex, blinkOn);
        first = Math.min(first, i);
        last = i;
      }
      screen.shown = cells;
      screen.cursor = cursor;
      screen.blinkOn = blinkOn;
      if (last >= 0) {
        const top = Math.floor(first / kColumns) * kHeight;
        const bottom = (Math.floor(last / kColumns) + 1) * kHeight;
        Show(top, bottom);
        screen.framesPainted += 1;
        screen.lastPaint = performance.now();
        // The frame that shows this paint: its callbacks run just before it is drawn.
        const paint = screen.framesPainted;
        requestAnimationFrame(() => {
          screen.lastFrame = performance.now();
          screen.frameShows = paint;
        });
      }
      onPaint(last >= 0);
    }

    // Puts the pixel rows from `top` to `bottom` on the canvas.
    function Show(top, bottom) {
      if (reduced === null) {
        context.putImageData(image, 0, 0, 0, top, image.width, bottom - top);
        return;
      }
      const { across, down } = reduced;
      const shown = new Uint32Array(reduced.image.data.buffer);
      const width = reduced.image.width;
      let first = -1;
      let last = -1;
      for (let y = 0; y < down.length; ++y) {
        const rows = down[y];
        if (rows[rows.length - 1][0] < top || rows[0][0] >= bottom) continue;
        if (first < 0) first = y;
        last = y;
        for (let x = 0; x < width; ++x) {
          let red = 0;
          let green = 0;
          let blue = 0;
          for (const [sourceY, weightY] of rows) {
            for (const [sourceX, weightX] of across[x]) {
              const pixel = pixels[sourceY * image.width + sourceX];
              const weight = weightX * weightY;
              red += weight * (pixel & 0xff);
              green += weight * ((pixel >>> 8) & 0xff);
              blue += weight * ((pixel >>> 16) & 0xff);
            }
          }
          shown[y * width + x] = (0xff000000 | (Math.round(blue) << 16) | (Math.round(green) << 8) |
            Math.round(red)) >>> 0;
        }
      }
      if (first >= 0) context.putImageData(reduced.image, 0, 0, 0, first, width, last - first + 1);
    }

    // The size the canvas is shown at, in device pixels.
    function ShownAt(width, height) {
      const smaller = width < image.width;
      if (!smaller && reduced === null) return;
      if (smaller && reduced !== null && reduced.image.width === width && reduced.image.height === height) return;
      reduced = smaller ? { image: new ImageData(width, height),
        across: QuimbleGlyphs.Overlaps(image.width, width),
        down: QuimbleGlyphs.Overlaps(image.height, height) } : null;
      canvas.width = smaller ? width : image.width;
      canvas.height = smaller ? height : image.height;
      if (screen.shown !== null) Show(0, image.height);
    }

    // The text a row of the screen shows, 1-based.
    function RowText(row) {
      let text = '';
      for (let column = 0; column < kColumns; ++column) {
        text += String.fromCodePoint(QuimbleGlyphs.kUnicode[screen.shown[3 * ((row - 1) * kColumns + column)]]);
      }
      return text;
    }

    // The page's own screens (the first one, the play-again line) in the game's font: text
    // lines centred at their rows, in light grey on black, over `keep` where it is given.
    function PageScreen(lines, keep) {
      const cells = keep ? Uint8Array.from(keep) : new Uint8Array(3 * kRows * kColumns);
      if (!keep) for (let i = 0; i < kRows * kColumns; ++i) cells.set([32, 7, 0], 3 * i);
      for (const [row, text] of lines) {
        const column = Math.max(1, Math.floor((kColumns - text.length) / 2) + 1);
        for (let i = 0; i < text.length && column + i <= kColumns; ++i) {
          const byte = QuimbleGlyphs.ByteOf(text[i]);
          cells.set([byte < 0 ? 63 : byte, 7, 0], 3 * ((row - 1) * kColumns + column - 1 + i));
        }
      }
      return cells;
    }

    // Shows one of the page's own screens; `keep` keeps the game's screen beneath its lines.
    function ShowPageScreen(lines, keep = false) {
      Paint(PageScreen(lines, keep ? screen.shown : null), screen.cursor, keep ? screen.blinkOn : true);
    }

    Object.assign(screen, {
      rows: kRows,
      columns: kColumns,
      canvas,
      Paint,
      RowText,
      ShowPageScreen,
      ShownAt,
      palette: null,  // the sixteen colours as canvas pixels, once the module gives them
      SetPalette(colours) { screen.palette = colours.map(Pixel); },
    });
    return screen;
  }

  return { Attach, Pixel, kRows, kColumns, kBlinkBit };
})();
