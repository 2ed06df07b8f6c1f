// The keyboard: each DOM key as the PC's keyboard gives it, [character, scan code], or nothing
// for the keys that stay the browser's (Ctrl and Cmd shortcuts, F5, F12, the modifiers).
'use strict';

const QuimbleKeys = (() => {
  const kScanCodes = {
    ArrowUp: 72, ArrowLeft: 75, ArrowRight: 77, ArrowDown: 80, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
  };
  const kCharacters = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };

  // The key as the PC's keyboard gives it, or null for one the game never sees.
  function PcKey(event) {
    if (event.key in kScanCodes) return [0, kScanCodes[event.key]];  // with any modifier
    if (event.key in kCharacters) return [kCharacters[event.key], 0];
    // Ctrl and Cmd with a character are the browser's (copy, reload, close); AltGr is Ctrl+Alt.
    if ((event.ctrlKey && !event.altKey) || event.metaKey) return null;
    if ([...event.key].length === 1) return [event.key.codePointAt(0), 0];
    return null;
  }

  // `press(key)` takes each key. A focused control takes Enter and Space itself (the click
  // they make presses it); a text field takes what it types, and only the keys that are no
  // text (the arrows, Esc) go on to the game from it.
  function Attach(press) {
    document.addEventListener('keydown', (event) => {
      const target = event.target;
      if (target.closest?.('#controls button') && (event.key === 'Enter' || event.key === ' ')) return;
      const key = PcKey(event);
      if (key === null) return;
      if (target instanceof HTMLInputElement && !(event.key in kScanCodes || event.key === 'Escape')) return;
      event.preventDefault();  // arrows, space and Backspace would scroll or go back
      press(key);
    });
  }

  return {
    Attach,
    PcKey,
    kUp: [0, 72], kLeft: [0, 75], kRight: [0, 77], kDown: [0, 80],
    kEnter: [13, 0], kEscape: [27, 0], kBackspace: [8, 0], kSpace: [32, 0],
    Character: (c) => [c.codePointAt(0), 0],
  };
})();
