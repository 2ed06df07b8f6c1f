// The touch controls: where there is touch, the pad that the screen asks for appears beside the
// game (the directions and Ask at the board, digits at the move-limit question, Yes and No,
// Play again and Quit, a field for the initials), and a swipe on the board walks one cell.
// Every control is a key: it goes into the page's key queue as the key it stands for, so the
// game and its timing are the same whatever the input.
'use strict';

const QuimbleTouch = (() => {
  const { kUp, kLeft, kRight, kDown, kEnter, kEscape, kBackspace, kSpace, Character } = QuimbleKeys;

  const kFirstRepeat = 400;  // ms a direction is held before it repeats, as a held key does
  const kRepeat = 110;
  const kSwipe = 24;  // CSS pixels a finger travels for a swipe rather than a tap
  const kSettle = 1000;  // ms a pad that took the field's place ignores touches
  const kPointerClick = 1000;  // ms after a pointer press in which its click is the same press

  // The pads, each a list of buttons [label shown, name read out, key]; `tap` is the key a tap
  // on the screen stands for. A button marked `speech` shows only with speech on.
  const kPads = {
    start: { kind: 'words', tap: kEnter, buttons: [['Start', 'Start', kEnter],
      ['Start with tones shown', 'Start with tones shown', Character('t')],
      ['Start with speech', 'Start with speech', Character('s')],
      ['Start with both', 'Start with speech and tones shown', Character('b')]] },
    instructions: { kind: 'words', buttons: [['Yes', 'Yes', Character('y')],
      ['No', 'No', Character('n')]] },
    begin: { kind: 'words', tap: kSpace, buttons: [['Begin', 'Begin', kSpace]] },
    digits: { kind: 'digits', buttons: [
      ...'1234567890'.split('').map((d) => [d, d, Character(d)]),
      ['⌫', 'Backspace', kBackspace], ['Enter', 'Enter', kEnter]] },
    board: { kind: 'directions', buttons: [['▲', 'Up', kUp], ['◀', 'Left', kLeft],
      ['▶', 'Right', kRight], ['▼', 'Down', kDown], ['Ask', 'Ask', kEnter],
      ['Where am I', 'Where am I', kSpace, 'speech']] },
    initials: { kind: 'words', field: true },
    again: { kind: 'words', buttons: [['Play again', 'Play again', kEnter],
      ['Quit', 'Quit', kEscape]] },
    ended: { kind: 'words', tap: kEnter, buttons: [['Play again', 'Play again', kEnter]] },
  };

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
  // `speaking()` says whether the player chose speech (a screen reader is then in use);
  // `onTouch` is told when the page first sees touch, to lay itself out for it, and `relayout`
  // when the notice under the screen changes.
  function Attach({ canvas, controls, notice, press, screen, speaking, onTouch, relayout }) {
    const pads = {};
    let current = null;
    let shownAt = 0;  // when the current pad showed, and whether it took the field's place
    let afterField = false;
    const initials = QuimbleInitialsField.Make(press);

    // A touch on a pad that took the field's place, too soon to have been aimed at it.
    const TooSoon = () => afterField && performance.now() - shownAt < kSettle;

    for (const [name, pad] of Object.entries(kPads)) {
      const box = document.createElement('div');
      box.className = `pad ${pad.kind}`;
      box.hidden = true;
      box.setAttribute('role', 'group');
      box.setAttribute('aria-label', name === 'board' ? 'Walk and ask' : 'Answer');
      for (const [label, spoken, key, only] of pad.buttons || []) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = label;
        if (spoken !== label) button.setAttribute('aria-label', spoken);
        if (only) button.dataset.only = only;
        button.className = spoken.toLowerCase().replaceAll(' ', '-');  // up, ask, where-am-i, ...
        if (pad.kind === 'directions' && ['Up', 'Down', 'Left', 'Right'].includes(spoken)) {
          Hold(button, key);
        } else {
          Tap(button, key);
        }
        box.append(button);
      }
      if (pad.field) box.append(initials.field);
      controls.append(box);
      pads[name] = box;
    }

    // A control pressed by a pointer gives the keyboard back to the game, so that a keyboard
    // beside the touch screen asks with Enter rather than pressing the control again; with a
    // screen reader the focus stays where the player is.
    function LetGo(button) {
      if (!speaking() && document.activeElement === button) button.blur();
    }

    // Shows it is pressed while a finger is on it, and gives the focus back once it is let go
    // (the browser focuses a tapped button after the finger is lifted). Returns whether a click
    // ends the pointer's press just made: a keyboard's or a screen reader's click has no
    // pointer before it, and counts no clicks.
    function Pressed(button, onDown) {
      let pointerAt = -Infinity;
      const Recent = () => performance.now() - pointerAt < kPointerClick;
      button.addEventListener('pointerdown', (event) => {
        if (event.button !== 0 || TooSoon()) return;
        pointerAt = performance.now();
        button.classList.add('held');
        onDown?.();
      });
      for (const kind of ['pointerup', 'pointercancel', 'pointerleave', 'lostpointercapture']) {
        button.addEventListener(kind, () => {
          button.classList.remove('held');
          button.stop?.();
        });
      }
      for (const kind of ['focus', 'click']) {
        button.addEventListener(kind, () => { if (Recent()) LetGo(button); });
      }
      return (event) => event.detail !== 0 && Recent();
    }

    // A button acts when it is let go, as buttons do; a click that no pointer made (the
    // keyboard's Enter or Space, a screen reader) acts too.
    function Tap(button, key) {
      Pressed(button);
      button.addEventListener('click', () => {
        if (!TooSoon()) press(key);
      });
    }

    // A direction acts at once when touched and repeats while it is held; the click that ends
    // a touch is not a second press, while a click no pointer made is one.
    function Hold(button, key) {
      let timer = null;
      const repeat = (after) => {
        timer = setTimeout(() => { press(key); repeat(kRepeat); }, after);
      };
      button.stop = () => {
        clearTimeout(timer);
        timer = null;
      };
      const fromPointer = Pressed(button, () => {
        button.stop();
        press(key);
        repeat(kFirstRepeat);
      });
      button.addEventListener('click', (event) => {
        if (!fromPointer(event) && !TooSoon()) press(key);
      });
    }

    // A swipe of one finger on the board walks one cell its way (two fingers are no swipe);
    // a tap on a screen that waits for any key goes on.
    let from = null;
    const fingers = new Set();
    canvas.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'mouse') return;
      fingers.add(event.pointerId);
      from = fingers.size === 1 ? { x: event.clientX, y: event.clientY } : null;
    });
    // A finger is lifted wherever it is lifted, on the screen or off it.
    window.addEventListener('pointerup', (event) => Lift(event), true);
    window.addEventListener('pointercancel', (event) => Lift(event), true);
    function Lift(event) {
      if (!fingers.delete(event.pointerId)) return;
      const start = from;
      from = null;
      if (start === null || event.type !== 'pointerup' || current !== 'board') return;
      const dx = event.clientX - start.x;
      const dy = event.clientY - start.y;
      if (Math.max(Math.abs(dx), Math.abs(dy)) < kSwipe) return;
      if (Math.abs(dx) > Math.abs(dy)) press(dx > 0 ? kRight : kLeft);
      else press(dy > 0 ? kDown : kUp);
    }
    const TapScreen = () => {
      const tap = current && kPads[current].tap;
      if (tap) press(tap);
    };
    canvas.addEventListener('click', TapScreen);

    // Shows the pad the screen asks for; called after every paint.
    function Update() {
      const reading = screen();
      const rule = kWhichPad.find(([, holds]) => holds(reading));
      const wanted = rule ? rule[0] : null;
      if (wanted === current) return;
      afterField = current === 'initials';
      shownAt = performance.now();
      if (current !== null) {
        pads[current].hidden = true;
        for (const button of pads[current].querySelectorAll('button')) {
          button.stop?.();
          button.classList.remove('held');
        }
      }
      current = wanted;
      if (current === null) return;
      const pad = pads[current];
      for (const button of pad.querySelectorAll('[data-only]')) button.hidden = !speaking();
      pad.hidden = false;
      if (current === 'initials') {
        initials.Clear();
        initials.field.focus({ preventScroll: true });
      } else {
        if (document.activeElement === initials.field) initials.field.blur();  // the keyboard goes
        // With a screen reader, the focus goes to the new pad's first control.
        if (speaking()) pad.querySelector('button:not([hidden])')?.focus({ preventScroll: true });
      }
    }

    // The first time the page sees touch: it lays itself out for a thumb, and says once, under
    // the screen, that a phone's silent switch or volume may be what keeps it quiet. A touch
    // that brought the layout ends as what it was aimed at, a tap on the screen, and not as a
    // click on whatever the new layout put under the finger.
    let touching = false;
    function StartTouch(firstTouch) {
      if (touching) return;
      touching = true;
      document.body.classList.add('touch');
      onTouch();
      if (firstTouch && firstTouch.target === canvas) {
        const swallow = (event) => {
          event.preventDefault();
          event.stopPropagation();
        };
        window.addEventListener('click', swallow, true);
        const End = (event) => {
          if (event.pointerId !== firstTouch.pointerId) return;
          window.removeEventListener('pointerup', End, true);
          window.removeEventListener('pointercancel', End, true);
          const moved = Math.hypot(event.clientX - firstTouch.x, event.clientY - firstTouch.y);
          if (event.type === 'pointerup' && moved < kSwipe) TapScreen();
          setTimeout(() => window.removeEventListener('click', swallow, true), 500);
        };
        window.addEventListener('pointerup', End, true);
        window.addEventListener('pointercancel', End, true);
      }
      if (!FirstTime('quimble.soundNotice') || document.body.classList.contains('silent')) return;
      const hint = 'No sound? Check the silent switch and the volume.';
      notice.textContent = hint;
      relayout();
      setTimeout(() => {
        if (notice.textContent !== hint) return;  // the browser's silence is told instead
        notice.textContent = '';
        relayout();
      }, 15000);
    }
    // A touch screen, even one whose main pointer is a mouse (a laptop's), offers the touch
    // controls from the start; elsewhere the first touch brings them.
    if (window.matchMedia('(pointer: coarse), (any-pointer: coarse)').matches) StartTouch(null);
    window.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'touch' || event.pointerType === 'pen') {
        StartTouch({ target: event.target, pointerId: event.pointerId, x: event.clientX, y: event.clientY });
      }
    }, { capture: true, passive: true });
    // iOS Safari zooms on a pinch whatever the viewport says.
    document.addEventListener('gesturestart', (event) => event.preventDefault());

    return { Update, get pad() { return current; }, get touching() { return touching; } };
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
