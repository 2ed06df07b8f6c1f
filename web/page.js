// The page's side of the game: the 80 x 25 text screen on a canvas in the PC's own font and
// colours, the keyboard, and the tones through Web Audio. The game runs in the module
// (createQuimble), a fresh instance for every run, and calls the `page` object below.
'use strict';

(() => {
  const kRows = 25;
  const kColumns = 80;
  const kGlyphWidth = 8;
  const kGlyphHeight = 16;
  // Put in by the build: 256 glyphs of 16 rows, the leftmost pixel in the top bit; and the
  // Unicode character of each code page 437 byte.
  const kFont = Uint8Array.from(atob(QUIMBLE_FONT), (c) => c.charCodeAt(0));
  const kUnicode = QUIMBLE_UNICODE;
  const kBlinkBit = 16;
  // The game's own, asked of the module at load (PageTablesJson): the sixteen text-mode colours
  // as 0xRRGGBB, the tones' level of full scale and their fade in and out in seconds (their
  // edges never click), and the seconds of silence before the sound rests.
  let tables = null;
  let kPixel = null;

  const speech = document.getElementById('speech');
  const kMostMessagesKept = 200;
  const kBell = { frequency: 800, seconds: 0.12, apart: 0.05 };  // the PC's beep, near enough

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  canvas.width = kColumns * kGlyphWidth;
  canvas.height = kRows * kGlyphHeight;
  const image = context.createImageData(canvas.width, canvas.height);
  const pixels = new Uint32Array(image.data.buffer);

  // What the canvas shows: three bytes a cell (character, foreground, background), the cursor
  // and the blink's phase. null: nothing drawn yet.
  let shown = null;
  let shownCursor = { row: 0, column: 0, visible: false };
  let shownBlinkOn = true;
  let framesPainted = 0;
  let lastPaint = 0;
  let touch = null;  // the touch controls, which follow what the screen shows

  function DrawCell(cells, index, cursorHere, blinkOn) {
    const character = cells[3 * index];
    const foreground = cells[3 * index + 1];
    const background = kPixel[cells[3 * index + 2] & 7];
    const ink = kPixel[foreground & 15];
    const glyphShown = (foreground & kBlinkBit) === 0 || blinkOn;
    const left = (index % kColumns) * kGlyphWidth;
    const top = Math.floor(index / kColumns) * kGlyphHeight;
    for (let y = 0; y < kGlyphHeight; ++y) {
      let bits = glyphShown ? kFont[character * kGlyphHeight + y] : 0;
      // The text mode's cursor: an underline on the glyph's last two rows.
      if (cursorHere && y >= kGlyphHeight - 2) bits = 0xff;
      let at = (top + y) * canvas.width + left;
      for (let x = 0; x < kGlyphWidth; ++x) pixels[at++] = bits & (0x80 >> x) ? ink : background;
    }
  }

  // Draws the cells that differ from what the canvas shows, and nothing else.
  function Paint(cells, cursor, blinkOn) {
    const cursorIndex = cursor.visible && cursor.column <= kColumns
      ? (cursor.row - 1) * kColumns + cursor.column - 1 : -1;
    const oldCursor = shownCursor.visible && shownCursor.column <= kColumns
      ? (shownCursor.row - 1) * kColumns + shownCursor.column - 1 : -1;
    let first = kRows * kColumns;
    let last = -1;
    for (let i = 0; i < kRows * kColumns; ++i) {
      const changed = shown === null || cells[3 * i] !== shown[3 * i] ||
        cells[3 * i + 1] !== shown[3 * i + 1] || cells[3 * i + 2] !== shown[3 * i + 2] ||
        (blinkOn !== shownBlinkOn && (cells[3 * i + 1] & kBlinkBit) !== 0) ||
        ((i === cursorIndex) !== (i === oldCursor));
      if (!changed) continue;
      DrawCell(cells, i, i === cursorIndex, blinkOn);
      first = Math.min(first, i);
      last = i;
    }
    shown = cells;
    shownCursor = cursor;
    shownBlinkOn = blinkOn;
    touch?.Update();
    if (last < 0) return;
    const top = Math.floor(first / kColumns) * kGlyphHeight;
    const bottom = (Math.floor(last / kColumns) + 1) * kGlyphHeight;
    context.putImageData(image, 0, 0, 0, top, canvas.width, bottom - top);
    framesPainted += 1;
    lastPaint = performance.now();
  }

  // The text a row of the screen shows, 1-based.
  function RowText(row) {
    let text = '';
    for (let column = 0; column < kColumns; ++column) {
      text += String.fromCodePoint(kUnicode[shown[3 * ((row - 1) * kColumns + column)]]);
    }
    return text;
  }

  // The page's own screens (the first one, the play-again line) in the game's font: text lines
  // at their rows, in light grey on black.
  function PageScreen(lines, keep) {
    const cells = keep ? Uint8Array.from(keep) : new Uint8Array(3 * kRows * kColumns);
    if (!keep) for (let i = 0; i < kRows * kColumns; ++i) cells.set([32, 7, 0], 3 * i);
    for (const [row, text] of lines) {
      const column = Math.max(1, Math.floor((kColumns - text.length) / 2) + 1);
      for (let i = 0; i < text.length && column + i <= kColumns; ++i) {
        const byte = kUnicode.indexOf(text.codePointAt(i));
        cells.set([byte < 0 ? 63 : byte, 7, 0], 3 * ((row - 1) * kColumns + column - 1 + i));
      }
    }
    return cells;
  }

  const Touching = () => document.body.classList.contains('touch');

  // Keeps the screen as large as the window allows, its cells in proportion, with the line of
  // credits below it. Where there is touch the controls need room too: below the screen in
  // portrait, which then takes the whole width, and beside it in landscape, where it takes the
  // whole height; the credits are then set no larger than the game's own text.
  const kControlsBelow = 300;  // CSS pixels: the tallest pad, the notice and the credits
  const kControlsBeside = 212;  // the widest pad
  const footer = document.querySelector('footer');
  function Fit() {
    const width = window.innerWidth;
    const height = window.innerHeight;
    const touching = Touching();
    const landscape = width > height;
    document.body.classList.toggle('landscape', touching && landscape);
    document.body.classList.toggle('portrait', touching && !landscape);
    let scale;
    if (!touching) {
      scale = Math.min(width / canvas.width, (height - 16) / canvas.height);
    } else if (landscape) {
      scale = Math.min(height / canvas.height, (width - kControlsBeside) / canvas.width);
    } else {
      scale = Math.min(width / canvas.width, (height - kControlsBelow) / canvas.height);
    }
    canvas.style.width = `${Math.floor(canvas.width * scale)}px`;
    canvas.style.height = `${Math.floor(canvas.height * scale)}px`;
    footer.style.fontSize = touching ? `${Math.min(11, 0.7 * kGlyphHeight * scale)}px` : '';
  }
  window.addEventListener('resize', Fit);
  Fit();

  // ---- Sound -------------------------------------------------------------------------------

  class Tones {
    constructor(audio) {
      this.audio = audio;
      this.output = audio.createGain();
      this.output.connect(audio.destination);
      this.voice = null;  // the oscillator of the tones that run back to back
      this.silentFrom = 0;  // when, on the audio clock, the last sound scheduled ends
      this.idleTimer = null;
      this.sleeping = false;  // asked to suspend, which a sound due now must undo
      // How far ahead of the audio clock a tone that follows no other starts: the page's
      // thread may be a few milliseconds late to hand it over, and it is still heard whole.
      this.lead = Math.min(0.05, Math.max(0.02, audio.baseLatency || 0));
      // A square wave whose flat top is full scale, as the terminal's: Web Audio's own square
      // is scaled down until its overshoot at each edge fits, and sounds quieter. The browser
      // leaves out the harmonics a tone's pitch would alias.
      const harmonics = 4096;
      const sine = new Float32Array(harmonics);
      for (let k = 1; k < harmonics; k += 2) sine[k] = 4 / (Math.PI * k);
      this.square = audio.createPeriodicWave(new Float32Array(harmonics), sine,
        { disableNormalization: true });
    }

    // A running context plays silence for ever, at a cost in the browser and in the sound
    // server below it: it sleeps until a sound is due, and again once nothing has sounded for
    // a while, and the next sound wakes it. A phone may have stopped it meanwhile (a call, the
    // tab sent to the background), which is woken the same way.
    Wake() {
      clearTimeout(this.idleTimer);
      if (this.audio.state !== 'running' || this.sleeping) this.audio.resume();
      this.sleeping = false;
    }

    Sleep() {
      clearTimeout(this.idleTimer);
      if (this.audio.currentTime < this.silentFrom) return;
      this.sleeping = true;
      this.audio.suspend();
    }

    SleepAfter(end) {
      clearTimeout(this.idleTimer);
      this.silentFrom = Math.max(this.silentFrom, end);
      const seconds = this.silentFrom - this.audio.currentTime + tables.restAfterSeconds;
      this.idleTimer = setTimeout(() => {
        if (this.audio.currentTime >= this.silentFrom) this.Sleep();
        else this.SleepAfter(this.silentFrom);
      }, seconds * 1000);
    }

    // A tone of the game's timeline, its start and end in seconds of performance.now(); one
    // that joins the tone before it (queued while that one sounded) follows it in one run.
    Tone(frequency, start, end, joinsBefore) {
      this.Wake();
      const audio = this.audio;
      const now = performance.now() / 1000;
      let voice = this.voice;
      const edge = tables.edgeSeconds;
      let begin;
      if (joinsBefore && voice !== null && voice.end > audio.currentTime) {
        begin = voice.end;
        voice.oscillator.frequency.setValueAtTime(frequency, begin);
        voice.gain.gain.cancelScheduledValues(begin - edge);  // no fade between the two
      } else {
        begin = audio.currentTime + this.lead + Math.max(0, start - now);
        voice = this.voice = this.Voice(frequency, begin);
      }
      this.Finish(voice, begin + (end - start));
    }

    // A square wave from `begin`, faded in: band-limited by Web Audio itself.
    Voice(frequency, begin) {
      const oscillator = this.audio.createOscillator();
      oscillator.setPeriodicWave(this.square);
      oscillator.frequency.setValueAtTime(frequency, begin);
      const gain = this.audio.createGain();
      gain.gain.setValueAtTime(0, begin);
      gain.gain.linearRampToValueAtTime(tables.level, begin + tables.edgeSeconds);
      oscillator.connect(gain).connect(this.output);
      oscillator.start(begin);
      return { oscillator, gain, end: 0 };
    }

    // Fades the voice out to end at `finish`, replacing the end it had.
    Finish(voice, finish) {
      voice.gain.gain.setValueAtTime(tables.level, finish - tables.edgeSeconds);
      voice.gain.gain.linearRampToValueAtTime(0, finish);
      voice.oscillator.stop(finish + 0.01);
      voice.end = finish;
      this.SleepAfter(finish);
    }

    // The console's bell: Beep rings it once the tones before it end, and a moment after them,
    // so that it is heard as a sound of its own and not as the last note of a tune.
    Bell() {
      this.Wake();
      const begin = Math.max(this.audio.currentTime + this.lead,
        this.voice ? this.voice.end + kBell.apart : 0);
      this.Finish(this.Voice(kBell.frequency, begin), begin + kBell.seconds);
    }
  }

  let audio = null;
  let tones = null;

  // Browsers let sound start only after a gesture (a key, a click, the end of a touch): the
  // context is made at once, and started in the player's first gesture, which unlocks it for
  // the rest of the visit; it then sleeps until the first tone is due.
  function MakeAudio() {
    if (audio === null) {
      audio = new AudioContext({ latencyHint: 'interactive' });
      tones = new Tones(audio);
    }
  }

  let unlocked = false;
  function Unlock() {
    MakeAudio();
    if (unlocked) return;
    audio.resume().then(() => {
      if (unlocked) return;
      unlocked = true;
      tones.Sleep();
    }, () => {});  // not a gesture the browser counts: the next one will be
  }
  for (const gesture of ['keydown', 'click', 'touchend', 'pointerup']) {
    document.addEventListener(gesture, Unlock, { capture: true, passive: true });
  }
  // A phone may stop the sound while the tab is away (iOS calls it interrupted): the next tone
  // wakes it, or else the next gesture.
  document.addEventListener('visibilitychange', () => {
    if (audio !== null && audio.state === 'interrupted') unlocked = false;
  });

  // ---- Keys --------------------------------------------------------------------------------

  const kScanCodes = {
    ArrowUp: 72, ArrowLeft: 75, ArrowRight: 77, ArrowDown: 80, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
  };
  const kCharacters = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  const kMostKeysWaiting = 4096;  // a held key or a flood cannot grow the queue without end

  const keys = [];  // [character, scan code] pairs not yet taken by the game
  let wake = null;  // resolves the game's wait when a key comes

  // The key as the PC's keyboard gives it, or null for one the game never sees.
  function PcKey(event) {
    if (event.key in kScanCodes) return [0, kScanCodes[event.key]];  // with any modifier
    if (event.key in kCharacters) return [kCharacters[event.key], 0];
    // Ctrl and Cmd with a character are the browser's (copy, reload, close); AltGr is Ctrl+Alt.
    if ((event.ctrlKey && !event.altKey) || event.metaKey) return null;
    if ([...event.key].length === 1) return [event.key.codePointAt(0), 0];
    return null;
  }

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
      Start();
    } else if (state === 'ended' && key[0] === 13) {
      Start();
    }
  }

  function OnKey(event) {
    // Enter and Space on a focused control press that control, not the game's key.
    if (event.target.closest?.('#controls button') && (event.key === 'Enter' || event.key === ' ')) {
      return;
    }
    const key = PcKey(event);
    if (key === null) return;
    event.preventDefault();  // arrows, space and Backspace would scroll or go back
    Press(key);
  }
  document.addEventListener('keydown', OnKey);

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
      Paint(cells, { row: cursorRow, column: cursorColumn, visible: cursorVisible }, blinkOn);
    },
    tone(frequency, start, end, joins) { if (tones) tones.Tone(frequency, start, end, joins); },
    bell() { if (tones) tones.Bell(); },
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
      Paint(PageScreen([[25, Touching() ? 'Tap to play again.' : 'Press Enter or click to play again.']],
        shown), shownCursor, shownBlinkOn);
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
        Paint(PageScreen([[12, 'The game stopped on an error. Reload the page to play again.']]),
          shownCursor, true);
      },
    });
  }

  // The touch controls, told of every paint; where the page first sees touch it lays itself out
  // for it.
  touch = QuimbleTouch.Attach({
    canvas,
    controls: document.getElementById('controls'),
    notice: document.getElementById('notice'),
    press: Press,
    screen: () => ({ state, cursorShown: shownCursor.visible, row: RowText }),
    onTouch: () => {
      Fit();
      if (state === 'start') FirstScreen();
    },
  });

  function FirstScreen() {
    Paint(PageScreen(Touching() ? [
      [9, 'Q U I M B L E'],
      [12, 'Tap to start.'],
      [14, '"Start with tones shown" shows each tone on the screen as well.'],
      [16, '"Start with speech" has every message said by your screen reader.'],
      [20, 'The arrows or a swipe walk, Ask asks. The tone rises as you come closer.'],
    ] : [
      [9, 'Q U I M B L E'],
      [12, 'Click, or press a key, to start.'],
      [14, 'Press T to see the tones on the screen as well as hear them.'],
      [16, 'Press S to have every message said by your screen reader.'],
      [20, 'Arrow keys walk, Enter asks. The tone rises as you come closer.'],
    ]), shownCursor, true);
  }

  // The game's tables, from an instance of the module that runs no game; then the first screen.
  createQuimble({ noInitialRun: true, print: () => {}, printErr: () => {} }).then((module) => {
    tables = JSON.parse(module.UTF8ToString(module._QuimblePageTables()));
    // Canvas pixels are bytes R, G, B, A in memory: as little-endian words, 0xAABBGGRR.
    kPixel = tables.palette.map((rgb) =>
      0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >>> 16));
    state = 'start';
    FirstScreen();
    // The beast as the home screen's icon: its glyph, in the revealed beast's grey.
    QuimbleHomeScreen.Offer([...kFont.subarray(3 * kGlyphHeight, 4 * kGlyphHeight)],
      `#${tables.palette[7].toString(16).padStart(6, '0')}`);
  });

  // What tests and measurements read: what a player sees and hears.
  QuimbleProbes.Attach({
    rows: kRows,
    columns: kColumns,
    get state() { return state; },
    get pad() { return touch.pad; },
    get tables() { return tables; },
    get shown() { return shown; },
    get blinkOn() { return shownBlinkOn; },
    get framesPainted() { return framesPainted; },
    get lastPaint() { return lastPaint; },
    row: RowText,
    // The sound's context and its tones, made if they were not yet.
    sound() {
      MakeAudio();
      return { audio, tones };
    },
    get audio() { return audio; },
    get tones() { return tones; },
  });
})();
