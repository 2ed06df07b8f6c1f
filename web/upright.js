// The upright view: a phone held upright shows the whole 80 x 25 screen across its width, too
// small to read, so the room between the screen and the pad shows what the player reads, large,
// in the game's own font and colours: at the board, the cells around the marker (at least as
// large as the phone on its side shows them) under the bottom row's status and messages; on
// every other screen, its lines of words (the frame left out), each wrapped at a space to the
// phone's width. Everything here is read from the screen the canvas shows.
'use strict';

const QuimbleUpright = (() => {
  const { kUnicode } = QuimbleGlyphs;
  const kRows = QuimbleScreen.kRows;
  const kColumns = QuimbleScreen.kColumns;
  const kBlinkBit = QuimbleScreen.kBlinkBit;
  const kSmallest = 12;  // CSS pixels: the least height of a line of words
  const kLargest = 24;
  const kWindowColumns = 40;  // the marker's surroundings: 13 cells of the board across
  const kLeastLines = 8;  // the room it asks for: the status line and a few rows of the board
  const kKeep = { rows: 2, columns: 6 };  // how near the edge the marker comes before the view moves
  const kMarker = 79;
  const kHeart = 3;
  const kBlank = [32, 7, 0, false];

  const IsFrame = (byte) => byte >= 176 && byte <= 223;  // box drawing, shades and blocks
  const IsBlank = (byte) => byte === 32 || byte === 0 || byte === 255 || IsFrame(byte);
  const IsWordy = (byte) => (byte >= 48 && byte <= 57) || (byte >= 65 && byte <= 90) ||
    (byte >= 97 && byte <= 122);

  // What the screen shows: the board, with the marker (or else the beast) to follow, or
  // screens of words.
  function Read(cells, cursor) {
    const At = (row, column) => 3 * ((row - 1) * kColumns + column - 1);
    const framed = cells[At(1, 1)] === 213 && cells[At(24, 1)] === 212;
    let marker = null;
    let heart = null;
    let words = false;
    for (let row = 2; row <= 23 && framed; ++row) {
      for (let column = 2; column < kColumns; ++column) {
        const byte = cells[At(row, column)];
        if (byte === kHeart) heart = { row, column };
        if (!IsWordy(byte)) continue;
        if (byte === kMarker && column % 3 === 0 && marker === null) marker = { row, column };
        else words = true;
      }
    }
    const board = framed && !words;
    const rows = [];
    for (let row = board ? kRows : 1; row <= kRows; ++row) {
      let wordy = cursor.visible && cursor.row === row;
      for (let column = 1; column <= kColumns && !wordy; ++column) wordy = IsWordy(cells[At(row, column)]);
      if (wordy) rows.push(row);
    }
    return { board, focus: marker || heart, rows, At };
  }

  // A row's words as cells [character, foreground, background, cursor here], the frame and
  // the blanks at either end left out, wrapped at a space into lines of at most `columns`.
  function Lines(cells, cursor, row, columns, At) {
    let cellsOfRow = [];
    for (let column = 1; column <= kColumns; ++column) {
      const at = At(row, column);
      const byte = IsFrame(cells[at]) ? 32 : cells[at];
      cellsOfRow.push([byte, cells[at + 1], cells[at + 2],
        cursor.visible && cursor.row === row && cursor.column === column]);
    }
    const kept = (cell) => !IsBlank(cell[0]) || cell[3];
    const first = cellsOfRow.findIndex(kept);
    const last = cellsOfRow.length - 1 - [...cellsOfRow].reverse().findIndex(kept);
    if (first < 0) return [];
    cellsOfRow = cellsOfRow.slice(first, last + 1);
    // Too long for the line, letters spaced for show close up to one blank between them.
    if (cellsOfRow.length > columns) {
      cellsOfRow = cellsOfRow.filter((cell, i) => !(i > 0 && IsBlank(cell[0]) && !cell[3] &&
        IsBlank(cellsOfRow[i - 1][0]) && !cellsOfRow[i - 1][3]));
    }
    const lines = [];
    while (cellsOfRow.length > columns) {
      let at = columns;
      while (at > 0 && !(IsBlank(cellsOfRow[at][0]) && !cellsOfRow[at][3])) --at;
      if (at === 0) at = columns;  // a word longer than the line: cut
      lines.push(cellsOfRow.slice(0, at));
      cellsOfRow = cellsOfRow.slice(at);
      while (cellsOfRow.length > 0 && IsBlank(cellsOfRow[0][0]) && !cellsOfRow[0][3]) cellsOfRow.shift();
    }
    if (cellsOfRow.length > 0) lines.push(cellsOfRow);
    return lines;
  }

  // `box`: the room it has; `canvas`: where it draws; `screen`: the screen as the canvas shows it.
  function Attach({ box, canvas, screen }) {
    const context = canvas.getContext('2d', { alpha: false });
    let sized = null;  // the glyphs at the cell size of the last drawing
    let drawn = null;  // the cells last drawn, line by line, and their size
    let image = null;
    let origin = null;  // the window's top left cell on the screen, while the board shows
    let view = null;  // what it shows, for whoever reads it

    // The cell size and the lines, for the room the box has.
    function Lay(cells, cursor, blinkOn, width, height, scale) {
      const reading = Read(cells, cursor);
      const LinesAt = (columns) => reading.rows.flatMap(
        (row) => Lines(cells, cursor, row, columns, reading.At));
      let cell;
      let lines;
      if (reading.board) {
        cell = Math.max(1, Math.floor((width * scale) / (kWindowColumns + 1)));
      } else {
        for (let tall = kLargest; tall >= kSmallest; --tall) {
          cell = Math.max(1, Math.floor((tall * scale) / 2));
          lines = LinesAt(Math.floor((width * scale) / cell) - 1);
          if ((lines.length + 1) * 2 * cell <= height * scale) break;
        }
      }
      const columns = Math.floor((width * scale) / cell) - 1;
      lines = lines || LinesAt(columns);
      let window = null;
      if (reading.board) {
        const across = Math.min(kColumns, columns);
        const down = Math.max(3, Math.min(24, Math.floor((height * scale) / (2 * cell)) - lines.length - 2));
        window = Follow(reading.focus, down, across);
        const first = lines.length + (lines.length > 0 ? 1 : 0);
        if (first > 0) lines.push([]);
        for (let row = window.top; row < window.top + down; ++row) {
          const line = [];
          for (let column = window.left; column < window.left + across; ++column) {
            const at = reading.At(row, column);
            line.push([cells[at], cells[at + 1], cells[at + 2], false]);
          }
          lines.push(line);
        }
        window = { ...window, rows: down, columns: across, firstLine: first };
      } else {
        origin = null;
      }
      return { cell, columns, lines, window, blinkOn };
    }

    // Keeps the marker in the window, moving it only when the marker comes near its edge.
    function Follow(focus, down, across) {
      const at = focus || { row: 12, column: 40 };
      const Clamp = (value, size, most) => Math.max(1, Math.min(most - size + 1, value));
      const Centre = () => ({ top: Clamp(at.row - Math.floor(down / 2), down, 24),
        left: Clamp(at.column - Math.floor(across / 2), across, kColumns) });
      if (origin === null || origin.down !== down || origin.across !== across) {
        origin = { ...Centre(), down, across };
      } else {
        const keepRows = Math.min(kKeep.rows, Math.floor((down - 1) / 2));
        const keepColumns = Math.min(kKeep.columns, Math.floor((across - 1) / 2));
        const inside = at.row >= origin.top + keepRows && at.row < origin.top + down - keepRows &&
          at.column >= origin.left + keepColumns && at.column < origin.left + across - keepColumns;
        const edge = (origin.top === 1 && at.row < origin.top + keepRows) ||
          (origin.top + down > 24 && at.row >= origin.top + down - keepRows) ||
          (origin.left === 1 && at.column < origin.left + keepColumns) ||
          (origin.left + across > kColumns && at.column >= origin.left + across - keepColumns);
        if (!inside && !edge) origin = { ...Centre(), down, across };
      }
      return { top: origin.top, left: origin.left };
    }

    // Draws the cells that differ from the last drawing, at `cell` x 2 `cell` device pixels.
    function Draw(laid, scale, width) {
      const { cell, lines, blinkOn } = laid;
      const tall = 2 * cell;
      const margin = Math.floor(cell / 2);
      const pixelsWide = Math.round(width * scale);
      const pixelsHigh = Math.max(tall, lines.length * tall + 2 * margin);
      const palette = screen.palette;
      if (drawn === null || drawn.cell !== cell || canvas.width !== pixelsWide || canvas.height !== pixelsHigh) {
        canvas.width = pixelsWide;
        canvas.height = pixelsHigh;
        canvas.style.width = `${width}px`;
        canvas.style.height = `${pixelsHigh / scale}px`;
        image = context.createImageData(pixelsWide, pixelsHigh);
        new Uint32Array(image.data.buffer).fill(palette[0]);
        sized = QuimbleGlyphs.Sized(cell, tall);
        drawn = { cell, lines: [] };
      }
      const pixels = new Uint32Array(image.data.buffer);
      let top = pixelsHigh;
      let bottom = -1;
      const length = Math.max(lines.length, drawn.lines.length);
      for (let y = 0; y < length; ++y) {
        const line = lines[y] || [];
        const before = drawn.lines[y] || [];
        for (let x = 0; x < Math.max(line.length, before.length); ++x) {
          const [character, foreground, background, cursor] = line[x] || kBlank;
          const hidden = (foreground & kBlinkBit) !== 0 && !blinkOn;
          const key = `${character},${foreground},${background},${cursor},${hidden}`;
          if (before[x] === key) continue;
          (drawn.lines[y] = before)[x] = key;
          DrawCell(pixels, pixelsWide, margin + x * cell, margin + y * tall, cell, tall,
            hidden ? 32 : character, palette[foreground & 15], palette[background & 7], cursor);
          top = Math.min(top, margin + y * tall);
          bottom = Math.max(bottom, margin + (y + 1) * tall);
        }
      }
      drawn.lines.length = lines.length;
      if (bottom > top) context.putImageData(image, 0, 0, 0, top, pixelsWide, bottom - top);
    }

    function DrawCell(pixels, stride, left, top, cell, tall, character, ink, paper, cursor) {
      if (left + cell > stride) return;
      const map = sized.Map(character);
      for (let y = 0; y < tall; ++y) {
        let at = (top + y) * stride + left;
        const underline = cursor && y >= tall - Math.max(1, Math.round(tall / 8));
        for (let x = 0; x < cell; ++x) {
          const ink255 = underline ? 255 : map[y * cell + x];
          pixels[at++] = ink255 === 0 ? paper : ink255 === 255 ? ink : Mix(paper, ink, ink255);
        }
      }
    }

    function Mix(paper, ink, share) {
      let mixed = 0xff000000;
      for (let shift = 0; shift < 24; shift += 8) {
        const p = (paper >>> shift) & 0xff;
        const i = (ink >>> shift) & 0xff;
        mixed |= Math.round(p + ((i - p) * share) / 255) << shift;
      }
      return mixed >>> 0;
    }

    // The room the box has, as its last layout left it: read from the layout, never asked of
    // it at each paint.
    let width = 0;
    let height = 0;

    // Draws what the screen shows now, where the box has room (held upright, by touch).
    function Update() {
      if (width === 0 || height === 0 || screen.shown === null || screen.palette === null) {
        view = null;
        return;
      }
      const scale = window.devicePixelRatio || 1;
      const laid = Lay(screen.shown, screen.cursor, screen.blinkOn, width, height, scale);
      Draw(laid, scale, width);
      view = {
        lines: laid.lines.map((line) => line.map(([c]) => String.fromCodePoint(kUnicode[c])).join('')),
        cellWidth: laid.cell / scale,
        cellHeight: (2 * laid.cell) / scale,
        window: laid.window,
      };
    }

    new ResizeObserver(([entry]) => {
      width = entry.contentRect.width;
      height = entry.contentRect.height;
      drawn = null;
      Update();
    }).observe(box);

    return { Update, get view() { return view; } };
  }

  return {
    Attach,
    // The least height it asks for in a window `width` CSS pixels wide, at the board.
    LeastHeight: (width) => (kLeastLines * 2 * width) / (kWindowColumns + 1),
  };
})();
