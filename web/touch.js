// The touch controls: where there is touch, the pad that the screen asks for appears beside the
// game (the directions and Ask at the board, digits at the move-limit question, Yes and No,
// Play again and Quit, a field for the initials), and a swipe on the board walks one cell.
// Every control is a key: it goes into the page's key queue as the key it stands for, so the
// game and its timing are the same whatever the input.
'use strict';

const QuimbleTouch = (() => {
  // Keys as the PC's keyboard gives them: [character, scan code].
  const kUp = [0, 72];
  const kLeft = [0, 75];
  const kRight = [0, 77];
  const kDown = [0, 80];
  const kEnter = [13, 0];
  const kEscape = [27, 0];
  const kBackspace = [8, 0];
  const kSpace = [32, 0];
  const Character = (c) => [c.charCodeAt(0), 0];

  const kFirstRepeat = 400;  // ms a direction is held before it repeats, as a held key does
  const kRepeat = 110;
  const kSwipe = 24;  // CSS pixels a finger travels for a swipe rather than a tap

  // The pads, each a list of buttons [label shown, name read out, key]; `tap` is the key a tap
  // on the screen stands for.
  const kPads = {
    start: { kind: 'words', tap: kEnter, buttons: [['Start', 'Start', kEnter],
      ['Start with tones shown', 'Start with tones shown', Character('t')],
      ['Start with speech', 'Start with speech', Character('s')]] },
    instructions: { kind: 'words', buttons: [['Yes', 'Yes', Character('y')],
      ['No', 'No', Character('n')]] },
    begin: { kind: 'words', tap: kSpace, buttons: [['Begin', 'Begin', kSpace]] },
    digits: { kind: 'digits', buttons: [
      ...'789456123'.split('').map((d) => [d, d, Character(d)]),
      ['⌫', 'Backspace', kBackspace], ['0', '0', Character('0')], ['Enter', 'Enter', kEnter]] },
    board: { kind: 'directions', buttons: [['▲', 'Up', kUp], ['◀', 'Left', kLeft],
      ['▶', 'Right', kRight], ['▼', 'Down', kDown], ['Ask', 'Ask', kEnter]] },
    initials: { kind: 'words', field: 'Initials' },
    again: { kind: 'words', buttons: [['Play again', 'Play again', kEnter],
      ['Quit', 'Quit', kEscape]] },
    ended: { kind: 'words', tap: kEnter, buttons: [['Play again', 'Play again', kEnter]] },
  };
  const kDirectionClass = { Up: 'up', Left: 'left', Right: 'right', Down: 'down', Ask: 'ask' };

  // Which pad the screen asks for: the first rule that holds. `s` reads the page: its state,
  // a row's text and whether the cursor shows (only number input shows it).
  const kWhichPad = [
    ['start', (s) => s.state === 'start'],
    ['ended', (s) => s.state === 'ended'],
    ['digits', (s) => s.cursorShown],
    ['initials', (s) => s.row(25).includes('Type your 3 initials')],
    ['again', (s) => s.row(25).includes('Press <Enter> to play again')],
    ['instructions', (s) => s.row(10).includes('Do you want instructions?')],
    ['begin', (s) => s.row(22).includes('Press a key to begin')],
    ['board', (s) => s.row(24).startsWith('╘') && !s.row(19).includes('How many moves')],
  ];

  // `press(key)` hands a key to the page's queue; `screen` reads the page as kWhichPad does;
  // `onTouch` is told when the page first sees touch, to lay itself out for it.
  function Attach({ canvas, controls, notice, press, screen, onTouch }) {
    const pads = {};
    let current = null;
    let field = null;

    for (const [name, pad] of Object.entries(kPads)) {
      const box = document.createElement('div');
      box.className = `pad ${pad.kind}`;
      box.hidden = true;
      box.setAttribute('role', 'group');
      box.setAttribute('aria-label', name === 'board' ? 'Walk and ask' : 'Answer');
      for (const [label, spoken, key] of pad.buttons || []) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = label;
        if (spoken !== label) button.setAttribute('aria-label', spoken);
        if (pad.kind === 'directions') {
          button.className = kDirectionClass[spoken];
          if (spoken !== 'Ask') Hold(button, key);
          else Tap(button, key);
        } else {
          Tap(button, key);
        }
        box.append(button);
      }
      if (pad.field) {
        field = document.createElement('input');
        field.setAttribute('aria-label', pad.field);
        field.placeholder = 'Tap to type';
        for (const [attribute, value] of [['autocapitalize', 'characters'],
          ['autocomplete', 'off'], ['autocorrect', 'off'], ['spellcheck', 'false'],
          ['enterkeyhint', 'done']]) field.setAttribute(attribute, value);
        // The system keyboard's letters come as text, not as keys: each is the key it types.
        field.addEventListener('input', () => {
          for (const c of field.value) press([c.codePointAt(0), 0]);
          field.value = '';
        });
        box.append(field);
      }
      controls.append(box);
      pads[name] = box;
    }

    // A button acts when it is let go, as buttons do; a click that no pointer made (the
    // keyboard's Enter or Space, a screen reader) acts too.
    function Tap(button, key) {
      button.addEventListener('click', () => press(key));
    }

    // A direction acts at once when touched and repeats while it is held; the click that ends a
    // touch is not a second press.
    function Hold(button, key) {
      let timer = null;
      let touched = false;
      const stop = () => {
        clearTimeout(timer);
        timer = null;
        button.classList.remove('held');
      };
      const repeat = (after) => {
        timer = setTimeout(() => { press(key); repeat(kRepeat); }, after);
      };
      button.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) return;
        touched = true;
        stop();
        button.classList.add('held');
        press(key);
        repeat(kFirstRepeat);
      });
      for (const kind of ['pointerup', 'pointercancel', 'lostpointercapture']) {
        button.addEventListener(kind, stop);
      }
      button.addEventListener('click', () => {
        if (!touched) press(key);
        touched = false;
      });
      button.stop = stop;
    }

    // A swipe of one finger on the board walks one cell its way (two fingers are no swipe);
    // a tap on a screen that waits for any key goes on.
    let from = null;
    const fingers = new Set();
    canvas.addEventListener('pointerdown', (event) => {
      fingers.add(event.pointerId);
      from = event.pointerType !== 'mouse' && fingers.size === 1
        ? { x: event.clientX, y: event.clientY } : null;
    });
    const lift = (event) => {
      fingers.delete(event.pointerId);
      if (from === null || event.type !== 'pointerup' || current !== 'board') {
        from = null;
        return;
      }
      const dx = event.clientX - from.x;
      const dy = event.clientY - from.y;
      from = null;
      if (Math.max(Math.abs(dx), Math.abs(dy)) < kSwipe) return;
      if (Math.abs(dx) > Math.abs(dy)) press(dx > 0 ? kRight : kLeft);
      else press(dy > 0 ? kDown : kUp);
    };
    canvas.addEventListener('pointerup', lift);
    canvas.addEventListener('pointercancel', lift);
    canvas.addEventListener('click', () => {
      const tap = current && kPads[current].tap;
      if (tap) press(tap);
    });

    // Shows the pad the screen asks for; called after every paint.
    function Update() {
      const reading = screen();
      const rule = kWhichPad.find(([, holds]) => holds(reading));
      const wanted = rule ? rule[0] : null;
      if (wanted === current) return;
      if (current !== null) {
        pads[current].hidden = true;
        for (const button of pads[current].querySelectorAll('button')) button.stop?.();
      }
      current = wanted;
      if (current === null) return;
      pads[current].hidden = false;
      if (current === 'initials') field.focus({ preventScroll: true });
      else if (document.activeElement === field) field.blur();  // the system keyboard goes
    }

    // The first time the page sees touch: it lays itself out for a thumb, and says once, under
    // the screen, that a phone's silent switch or volume may be what keeps it quiet.
    let touching = false;
    function StartTouch() {
      if (touching) return;
      touching = true;
      document.body.classList.add('touch');
      onTouch();
      if (!FirstTime('quimble.soundNotice')) return;
      notice.textContent = 'No sound? Check the silent switch and the volume.';
      setTimeout(() => { notice.textContent = ''; }, 15000);
    }
    if (window.matchMedia('(pointer: coarse)').matches) StartTouch();
    window.addEventListener('touchstart', StartTouch, { capture: true, passive: true });
    // iOS Safari zooms on a pinch whatever the viewport says.
    document.addEventListener('gesturestart', (event) => event.preventDefault());

    return { Update, get pad() { return current; } };
  }

  // True the first time it is asked on this device (or always, where nothing can be kept).
  function FirstTime(name) {
    try {
      if (localStorage.getItem(name)) return false;
      localStorage.setItem(name, '1');
    } catch (e) { /* storage refused: say it each time */ }
    return true;
  }

  return { Attach };
})();
