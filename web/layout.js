// Where everything stands in the window. With a mouse and keys: the screen as large as the window
// allows, its cells in proportion, the credits below it. Where there is touch, the controls
// need room too, and never cover anything: held upright, the screen takes the whole width, the
// upright view the room under it and the pad the bottom; on its side, the screen takes the
// whole height and the pad the room beside it. The pad's keys are as large as the room allows,
// never under 44 CSS pixels. The layout follows the visible part of the window, which the
// system keyboard shortens while the initials are typed.
'use strict';

const QuimbleLayout = (() => {
  const kSmallestKey = 44;  // CSS pixels: the least a thumb can hit
  const kLargestKey = 64;
  const kLargestSideKey = 60;  // on its side
  const kLargestDigit = 56;
  const kGap = 6;
  const kPadding = 8;  // around the pad
  const kWordsWidth = 200;  // the pads of words, on its side

  // `onLaid(width, height)` is told after each new layout the screen's size in device pixels.
  function Attach({ canvas, notice, footer, onLaid }) {
    const body = document.body;
    const Touching = () => body.classList.contains('touch');

    function Fit() {
      const viewport = window.visualViewport;
      const width = window.innerWidth;
      const height = Math.floor(viewport ? Math.min(viewport.height, window.innerHeight) : window.innerHeight);
      const touching = Touching();
      const landscape = width > height;
      body.classList.toggle('landscape', touching && landscape);
      body.classList.toggle('portrait', touching && !landscape);
      // Follows the visible part of the window: the system keyboard may cover the rest.
      body.style.height = touching ? `${height}px` : '';
      body.style.transform = touching && viewport && viewport.offsetTop > 0
        ? `translateY(${viewport.offsetTop}px)` : '';
      if (touching && (window.scrollX || window.scrollY)) window.scrollTo(0, 0);

      let screenWidth;
      body.classList.toggle('short', touching && landscape && height < 300);
      if (!touching) {
        screenWidth = Math.min(width, ((height - 16) * 640) / 400);
      } else if (landscape) {
        // The keys as large as the height allows beside the notice and the credits: the
        // directions take three rows, the digits four where they fit, else three of four.
        const room = height - notice.offsetHeight - footer.offsetHeight - 2 * kPadding;
        const key = Math.max(kSmallestKey, Math.min(kLargestSideKey, Math.floor((room - 2 * kGap) / 3)));
        const digit = Math.min(kLargestDigit, key);
        const digitColumns = 4 * digit + 3 * kGap <= room ? 3 : 4;
        body.classList.toggle('wide-digits', digitColumns === 4);
        body.style.setProperty('--key', `${key}px`);
        const sideWidth = 2 * kPadding + Math.max(kWordsWidth, 3 * key + 2 * kGap,
          digitColumns * digit + (digitColumns - 1) * kGap);
        screenWidth = Math.min(((height * 640) / 400), width - sideWidth);
      } else {
        screenWidth = width;
        // Room for the upright view under the screen, then the keys as large as what is left
        // allows for the directions' three rows.
        const room = height - (screenWidth * 400) / 640 - QuimbleUpright.LeastHeight(width) -
          notice.offsetHeight - footer.offsetHeight - 2 * kPadding;
        const key = Math.max(kSmallestKey, Math.min(kLargestKey, Math.floor((room - 2 * kGap) / 3)));
        body.classList.remove('wide-digits');
        body.style.setProperty('--key', `${key}px`);
      }
      const shown = Math.floor(screenWidth);
      canvas.style.width = `${shown}px`;
      canvas.style.height = `${Math.floor((shown * 400) / 640)}px`;
      const density = window.devicePixelRatio || 1;
      onLaid(Math.round(shown * density), Math.round(Math.floor((shown * 400) / 640) * density));
    }

    window.addEventListener('resize', Fit);
    window.visualViewport?.addEventListener('resize', Fit);
    window.visualViewport?.addEventListener('scroll', Fit);
    // A window moved to a screen of another density, or the page zoomed.
    let densityWatch = null;
    function WatchDensity() {
      densityWatch?.removeEventListener('change', OnDensity);
      densityWatch = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
      densityWatch.addEventListener('change', OnDensity);
    }
    function OnDensity() {
      WatchDensity();
      Fit();
    }
    WatchDensity();
    Fit();
    return { Fit };
  }

  return { Attach };
})();
