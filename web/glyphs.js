// The PC's font, code page 437 in GNU Unifont's 8 x 16 glyphs, and the same glyphs drawn at any
// other size: each pixel of a cell takes the share of it that the glyph's ink covers, so a
// glyph drawn smaller than its own pixels keeps every stroke (fainter, never dropped), and one
// drawn larger keeps its shape.
'use strict';

const QuimbleGlyphs = (() => {
  const kWidth = 8;
  const kHeight = 16;
  // Put in by the build: 256 glyphs of 16 rows, the leftmost pixel in the top bit; and the
  // Unicode character of each code page 437 byte.
  const kFont = Uint8Array.from(atob(QUIMBLE_FONT), (c) => c.charCodeAt(0));
  const kUnicode = QUIMBLE_UNICODE;

  // How much of each of `cells` output pixels falls on each of `pixels` source pixels: for each
  // output pixel, the [source pixel, weight] pairs it overlaps (a box filter).
  function Overlaps(pixels, cells) {
    const spans = [];
    const step = pixels / cells;
    for (let i = 0; i < cells; ++i) {
      const from = i * step;
      const to = from + step;
      const span = [];
      for (let p = Math.floor(from); p < Math.min(pixels, Math.ceil(to)); ++p) {
        span.push([p, (Math.min(to, p + 1) - Math.max(from, p)) / step]);
      }
      spans.push(span);
    }
    return spans;
  }

  // Coverage maps for cells of `width` x `height` device pixels, made for a glyph when it is
  // first drawn at that size: 0 (paper) to 255 (ink) a pixel, row by row.
  class Sized {
    constructor(width, height) {
      this.width = width;
      this.height = height;
      this.across = Overlaps(kWidth, width);
      this.down = Overlaps(kHeight, height);
      this.maps = new Array(256).fill(null);
    }

    Map(character) {
      if (this.maps[character] !== null) return this.maps[character];
      const rows = new Float32Array(kHeight * this.width);  // each glyph row, across
      for (let y = 0; y < kHeight; ++y) {
        const bits = kFont[character * kHeight + y];
        if (bits === 0) continue;
        for (let x = 0; x < this.width; ++x) {
          let ink = 0;
          for (const [p, weight] of this.across[x]) if (bits & (0x80 >> p)) ink += weight;
          rows[y * this.width + x] = ink;
        }
      }
      const map = new Uint8Array(this.width * this.height);
      for (let y = 0; y < this.height; ++y) {
        for (let x = 0; x < this.width; ++x) {
          let ink = 0;
          for (const [p, weight] of this.down[y]) ink += weight * rows[p * this.width + x];
          map[y * this.width + x] = Math.round(255 * Math.min(1, ink));
        }
      }
      this.maps[character] = map;
      return map;
    }
  }

  return {
    kWidth,
    kHeight,
    kFont,
    kUnicode,
    // One glyph row's bits, leftmost pixel in the top bit.
    Bits: (character, y) => kFont[character * kHeight + y],
    Sized: (width, height) => new Sized(width, height),
    Overlaps,
    // The byte of code page 437 that shows a Unicode character, or -1.
    ByteOf: (character) => kUnicode.indexOf(character.codePointAt(0)),
  };
})();
