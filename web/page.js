// The page's side of the game: it runs the game in the module (createQuimble), a fresh instance
// for every run, and answers the module's calls through the `page` object below: the screen,
// the keys, the tones and what the game says. Its own screens come before the first run and
// after the last.
'use strict';

(() => {
  const kMostKeysWaiting = 4096;  // a held key or a flood cannot grow the queue without end
  const kMostMessagesKept = 200;

  const speech = document.getElementById('speech');
  const intro = document.getElementById('intro');
  const canvas = document.getElementById('screen');
  let touch = null;  // the touch controls, which follow what the screen shows
  let upright = null;  // the upright view, which does too

  const screen = QuimbleScreen.Attach(canvas, (changed) => {
    touch?.Update();
    if (changed) upright?.Update();
  });

  const keys = [];  // [character, scan code] pairs not yet taken by the game
  let wake = null;  // resolves the game's wait when a key comes

  // loading: until the module's tables come; start: the first screen; running; ended: after
  // the exit notice.
  let state = 'loading';
  let showTones = false;
  let speak = false;  // what the game writes goes to the live region too

  // A key, typed or touched, as the game or the page's own screens take it.
  function Press(key) {
    if (state === 'running') {
      if (keys.length < kMostKeysWaiting) keys.push(key);
      if (wake) wake();
    } else if (state === 'start') {
      if (key[0] === 116 || key[0] === 84) showTones = true;  // t or T
      if (key[0] === 115 || key[0] === 83) speak = true;  // s or S
      // b or B: both, and each tone said too, for a player who neither sees nor hears it
      // and reads the live region on a braille display.
      if (key[0] === 98 || key[0] === 66) showTones = speak = true;
      Start();
    } else if (state === 'ended' && key[0] === 13) {
      Start();
    }
  }
  QuimbleKeys.Attach(Press);

  // ---- The game's calls --------------------------------------------------------------------

  const page = {
    waitForKey(milliseconds) {
      return new Promise((resolve) => {
        let timer = null;
        wake = () => { wake = null; if (timer !== null) clearTimeout(timer); resolve(); };
        if (milliseconds >= 0) timer = setTimeout(wake, milliseconds);
      });
    },
    keysWaiting() { return keys.length > 0 ? 1 : 0; },
    takeKeys(into, most) {
      const taken = keys.splice(0, most);
      taken.forEach(([character, scanCode], i) => { into[2 * i] = character; into[2 * i + 1] = scanCode; });
      return taken.length;
    },
    present(cells, cursorRow, cursorColumn, cursorVisible, blinkOn) {
      screen.Paint(cells, { row: cursorRow, column: cursorColumn, visible: cursorVisible }, blinkOn);
    },
    tone(frequency, start, end, joins) { QuimbleSound.Tone(frequency, start, end, joins); },
    bell() { QuimbleSound.Bell(); },
    // A message the game says (with speech on): the live region holds it, in order, and the
    // player's own screen reader says it. The oldest go once there are many.
    say(message) {
      const line = document.createElement('p');
      line.textContent = message;
      speech.append(line);
      while (speech.childElementCount > kMostMessagesKept) speech.firstElementChild.remove();
    },
    ended() {
      state = 'ended';
      screen.ShowPageScreen([[25, Touching() ? 'Tap to play again.' : 'Press Enter or click to play again.']], true);
    },
  };

  function Start() {
    state = 'running';
    keys.length = 0;
    createQuimble({
      page,
      showTones,
      speak,
      print: () => {},
      printErr: () => {},
      onAbort: () => {
        state = 'ended';
        screen.ShowPageScreen([[12, 'The game stopped on an error. Reload the page to play again.']]);
      },
    });
  }

  // A player whose browser never starts the sound is told, on a desktop as on a phone.
  QuimbleSound.OnSilent(() => {
    const notice = document.getElementById('notice');
    notice.textContent = 'No sound: this browser has not started the page\'s sound. ' +
      'Check that there is a sound device and that this page may play sound.';
    document.body.classList.add('silent');
    layout.Fit();
  });

  // ---- Touch and the layout ------------------------------------------------------------------

  const Touching = () => document.body.classList.contains('touch');
  const layout = QuimbleLayout.Attach({
    canvas,
    notice: document.getElementById('notice'),
    footer: document.querySelector('footer'),
    // A new density redraws both at once; a new size of the upright view redraws it itself.
    onLaid: (width, height) => {
      screen.ShownAt(width, height);
      upright?.Update();
    },
  });
  upright = QuimbleUpright.Attach({ box: document.getElementById('upright'),
    canvas: document.getElementById('closeup'), screen });

  // What the screen reader reads of the page, in touch's words once touch is seen.
  function TouchWords() {
    canvas.setAttribute('aria-label', 'Quimble: an 80 by 25 text screen. Up, Down, Left and ' +
      'Right or a swipe walk, Ask asks.');
    intro.textContent = 'Quimble, a hunt by ear. Tap Start with speech to have every message ' +
      'sent to your screen reader, and Where am I at the board for the marker\'s place; ' +
      'Start with tones shown to see the tones as well; Start with both for both, each tone said ' +
      'too; Start to start.';
  }

  touch = QuimbleTouch.Attach({
    canvas,
    controls: document.getElementById('controls'),
    notice: document.getElementById('notice'),
    press: Press,
    screen: () => ({ state, cursorShown: screen.cursor.visible, row: screen.RowText }),
    speaking: () => speak,
    onTouch: () => {
      layout.Fit();
      TouchWords();
      if (state === 'start') FirstScreen();
    },
    relayout: () => layout.Fit(),
  });

  function FirstScreen() {
    screen.ShowPageScreen(Touching() ? [
      [9, 'Q U I M B L E'],
      [12, 'Tap to start.'],
      [14, '"Start with tones shown" shows each tone on the screen as well.'],
      [16, '"Start with speech" has every message said by your screen reader.'],
      [18, '"Start with both" has each tone said too.'],
      [20, 'The arrows or a swipe walk, Ask asks. The tone rises as you come closer.'],
    ] : [
      [9, 'Q U I M B L E'],
      [12, 'Click, or press a key, to start.'],
      [14, 'Press T to see the tones on the screen as well as hear them.'],
      [16, 'Press S to have every message said by your screen reader.'],
      [18, 'Press B for both, and each tone said too.'],
      [20, 'Arrow keys walk, Enter asks. The tone rises as you come closer.'],
    ]);
  }

  // The game's tables, from an instance of the module that runs no game; then the first screen.
  createQuimble({ noInitialRun: true, print: () => {}, printErr: () => {} }).then((module) => {
    const tables = JSON.parse(module.UTF8ToString(module._QuimblePageTables()));
    screen.SetPalette(tables.palette);
    QuimbleSound.SetTables(tables);
    probes.tables = tables;
    state = 'start';
    document.getElementById('loading').remove();
    FirstScreen();
    // The beast as the home screen's icon: its glyph, in the revealed beast's grey.
    QuimbleHomeScreen.Offer([...QuimbleGlyphs.kFont.subarray(3 * 16, 4 * 16)],
      `#${tables.palette[7].toString(16).padStart(6, '0')}`);
    QuimbleOffline.Keep();
  });

  // What tests and measurements read: what a player sees and hears.
  const probes = {
    screen,
    tables: null,
    get state() { return state; },
    get pad() { return touch.pad; },
    get upright() { return upright.view; },
    sound: () => QuimbleSound.Make(),
    get audio() { return QuimbleSound.audio; },
    get tones() { return QuimbleSound.tones; },
  };
  QuimbleProbes.Attach(probes);
})();
