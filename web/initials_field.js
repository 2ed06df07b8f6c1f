// The field the initials are typed in on a touch screen, where the system keyboard types text,
// not keys. A keyboard that composes words (most phones' do) keeps changing the text until the
// composition ends, so the field is read only when it has settled: each letter reaches the game
// once, as the key it is, and the field keeps showing what went. A letter once gone is the
// game's, as a typed key is: the keyboard's Backspace cannot take it back, nor become an
// initial, and the field shows the letters that went.
'use strict';

const QuimbleInitialsField = (() => {
  const kAttributes = [['autocapitalize', 'characters'], ['autocomplete', 'off'],
    ['autocorrect', 'off'], ['spellcheck', 'false'], ['enterkeyhint', 'done']];

  // `press(key)` hands each letter to the game.
  function Make(press) {
    const field = document.createElement('input');
    field.setAttribute('aria-label', 'Initials');
    field.placeholder = 'Tap to type';
    for (const [attribute, value] of kAttributes) field.setAttribute(attribute, value);

    let composing = false;
    let sent = '';  // what of the field's text has gone to the game

    // What the keyboard put in, wherever it put it (a tap may have moved the caret or
    // selected the letters), goes to the game after those sent, in the order typed; the field
    // then shows them in that order, the caret at the end.
    function Settle() {
      const value = field.value;
      let before = 0;
      while (before < sent.length && before < value.length && value[before] === sent[before]) ++before;
      let after = 0;
      while (after < sent.length - before && after < value.length - before &&
             value[value.length - 1 - after] === sent[sent.length - 1 - after]) ++after;
      const typed = value.slice(before, value.length - after);
      for (const c of typed) press([c.codePointAt(0), 0]);
      sent += typed;
      if (field.value !== sent) field.value = sent;
      ToTheEnd();
    }
    const ToTheEnd = () => field.setSelectionRange(sent.length, sent.length);
    for (const kind of ['focus', 'pointerup', 'select']) {
      field.addEventListener(kind, () => setTimeout(() => { if (!composing) ToTheEnd(); }));
    }
    field.addEventListener('compositionstart', () => { composing = true; });
    field.addEventListener('compositionend', () => { composing = false; Settle(); });
    field.addEventListener('input', (event) => {
      if (!event.isComposing && !composing) Settle();
    });

    return {
      field,
      // A new prompt: an empty field.
      Clear() {
        composing = false;
        sent = '';
        field.value = '';
      },
    };
  }

  return { Make };
})();
