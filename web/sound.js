// The tones through Web Audio: each tone of the game's timeline an oscillator at its time on
// the audio clock, the tones that run back to back one oscillator whose pitch changes, and the
// console's bell after them. The context sleeps while nothing sounds, and the player's first
// gesture unlocks it, as browsers require.
'use strict';

const QuimbleSound = (() => {
  const kBell = { frequency: 800, seconds: 0.12, apart: 0.05 };  // the PC's beep, near enough
  // The game's own, asked of the module at load: the tones' level of full scale, their fade in
  // and out in seconds (their edges never click), and the seconds of silence before the sound
  // rests. Set by the page before the first tone.
  let tables = null;

  class Tones {
    // `audio` a live context, or an offline one that renders a stretch of the timeline.
    constructor(audio) {
      this.audio = audio;
      this.live = !(audio instanceof OfflineAudioContext);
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
      if (!this.live) return;
      clearTimeout(this.idleTimer);
      if (this.audio.state !== 'running' || this.sleeping) this.audio.resume();
      this.sleeping = false;
    }

    Sleep() {
      if (!this.live) return;
      clearTimeout(this.idleTimer);
      if (this.audio.currentTime < this.silentFrom) return;
      this.sleeping = true;
      this.audio.suspend();
    }

    SleepAfter(end) {
      if (!this.live) return;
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
      const now = performance.now() / 1000;
      this.Place(frequency, this.audio.currentTime + this.lead + Math.max(0, start - now),
        end - start, joinsBefore);
    }

    // A tone from `begin` on the audio clock, unless it joins the one sounding.
    Place(frequency, begin, seconds, joinsBefore) {
      this.Wake();
      let voice = this.voice;
      const edge = tables.edgeSeconds;
      if (joinsBefore && voice !== null && voice.end > this.audio.currentTime) {
        begin = voice.end;
        voice.oscillator.frequency.setValueAtTime(frequency, begin);
        voice.gain.gain.cancelScheduledValues(begin - edge);  // no fade between the two
      } else {
        voice = this.voice = this.Voice(frequency, begin);
      }
      this.Finish(voice, begin + seconds);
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
    Bell(at = this.audio.currentTime + this.lead) {
      this.Wake();
      const begin = Math.max(at, this.voice ? this.voice.end + kBell.apart : 0);
      this.Finish(this.Voice(kBell.frequency, begin), begin + kBell.seconds);
    }
  }

  let audio = null;
  let tones = null;
  let heard = null;
  let lastToneEnd = 0;

  // Browsers let sound start only after a gesture (a key, a click, the end of a touch): the
  // context is made at once, and started in the player's first gesture, which unlocks it for
  // the rest of the visit; it then sleeps until the first tone is due.
  function MakeAudio() {
    if (audio === null) {
      audio = new AudioContext({ latencyHint: 'interactive' });
      tones = new Tones(audio);
    }
  }

  // A browser with no sound device, or one that does not let the page play, never starts
  // the context however many gestures come: the page is told, once, so that the player is.
  const kStartSeconds = 2;
  let unlocked = false;
  let onSilent = null;
  let watching = false;
  function Unlock() {
    MakeAudio();
    if (unlocked) return;
    audio.resume().then(() => {
      if (unlocked || audio.state !== 'running') return;
      unlocked = true;
      tones.Sleep();
    }, () => {});  // not a gesture the browser counts: the next one will be
    if (watching || onSilent === null) return;
    watching = true;
    setTimeout(() => {
      if (!unlocked && audio.state !== 'running') onSilent();
    }, kStartSeconds * 1000);
  }
  for (const gesture of ['keydown', 'click', 'touchend', 'pointerup']) {
    document.addEventListener(gesture, Unlock, { capture: true, passive: true });
  }
  // A phone may stop the sound while the tab is away (iOS calls it interrupted): the next tone
  // wakes it, or else the next gesture.
  document.addEventListener('visibilitychange', () => {
    if (audio !== null && audio.state === 'interrupted') unlocked = false;
  });

  return {
    SetTables(given) { tables = given; },
    // Called once if the first gesture did not start the sound within two seconds.
    OnSilent(tell) { onSilent = tell; },
    // The context and its tones, made if they were not yet.
    Make() { MakeAudio(); return { audio, tones }; },
    get audio() { return audio; },
    // Whether a gesture has started the sound (it may sleep since).
    get started() { return unlocked; },
    get tones() { return tones; },
    Tone(frequency, start, end, joins) {
      if (tones) tones.Tone(frequency, start, end, joins);
      lastToneEnd = Math.max(lastToneEnd, end);
      if (heard) heard({ frequency, start, end, joins });
    },
    Bell() {
      if (tones) tones.Bell();
      // Where the bell goes on the game's clock: a moment after the tones, as Bell puts it.
      if (heard) heard({ bell: true, start: Math.max(performance.now() / 1000, lastToneEnd + kBell.apart) });
    },
    // For the tests: each tone and bell as the game hands it over, times on its own clock.
    Hear(listener) { heard = listener; },
    Tones,
  };
})();
