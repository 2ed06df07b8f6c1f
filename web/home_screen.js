// "Add to Home Screen": served over HTTP, the page offers a web app manifest that opens it full
// screen, with icons drawn from the game's own heart. A page opened as a file cannot be
// installed, and offers none: it plays as it is.
'use strict';

const QuimbleHomeScreen = (() => {
  const kBackground = '#000000';

  // A square icon of `size` pixels: the 8 x 16 glyph (16 rows, leftmost pixel in the top bit),
  // in `ink`, as large as its cells stay whole and square.
  function Icon(glyph, ink, size) {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = size;
    const context = canvas.getContext('2d');
    context.fillStyle = kBackground;
    context.fillRect(0, 0, size, size);
    // The heart fills the glyph's middle rows; its cells as squares, scaled to the width.
    const cell = Math.floor((0.7 * size) / 8);
    const left = Math.floor((size - 8 * cell) / 2);
    const rows = glyph.reduce((found, bits, y) => (bits ? [...found, y] : found), []);
    const top = Math.floor((size - (rows.at(-1) - rows[0] + 1) * cell) / 2) - rows[0] * cell;
    context.fillStyle = ink;
    glyph.forEach((bits, y) => {
      for (let x = 0; x < 8; ++x) {
        if (bits & (0x80 >> x)) context.fillRect(left + x * cell, top + y * cell, cell, cell);
      }
    });
    return canvas.toDataURL('image/png');
  }

  function Link(rel, href) {
    const link = document.createElement('link');
    link.rel = rel;
    link.href = href;
    document.head.append(link);
  }

  function Offer(glyph, ink) {
    if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
    const start = location.href.split('#')[0];
    const manifest = {
      name: 'Quimble',
      short_name: 'Quimble',
      description: 'Find the heart-shaped beast by the tone alone.',
      id: new URL(start).pathname,
      start_url: start,
      scope: new URL('.', start).href,
      display: 'fullscreen',
      orientation: 'any',
      background_color: kBackground,
      theme_color: kBackground,
      icons: [192, 512].map((size) => ({
        src: Icon(glyph, ink, size), sizes: `${size}x${size}`, type: 'image/png', purpose: 'any',
      })),
    };
    Link('manifest', URL.createObjectURL(new Blob([JSON.stringify(manifest)],
      { type: 'application/manifest+json' })));
    Link('apple-touch-icon', Icon(glyph, ink, 180));
  }

  return { Offer };
})();
