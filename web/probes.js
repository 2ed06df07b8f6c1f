// What tests and measurements read of the page, as window.quimble: what a player sees (the
// screen's text and cells, the blink, each painted frame) and hears (every sample the game
// sends to the speakers, recorded as it is sent), and the page's state. Nothing here changes
// what the page does until a recording is asked for.
'use strict';

const QuimbleProbes = (() => {
  // The recorder: a worklet beside the speakers that is handed every sample the tones send.
  const kTapSource = `
    class Tap extends AudioWorkletProcessor {
      constructor() { super(); this.chunk = new Float32Array(8192); this.filled = 0; this.first = -1; }
      process(inputs) {
        const channel = inputs[0][0];
        const length = channel ? channel.length : 128;
        if (this.first < 0) this.first = currentFrame;
        for (let i = 0; i < length; ++i) this.chunk[this.filled++] = channel ? channel[i] : 0;
        if (this.filled === this.chunk.length) {
          this.port.postMessage({ first: this.first, samples: this.chunk });
          this.chunk = new Float32Array(8192); this.filled = 0; this.first = -1;
        }
        return true;
      }
    }
    registerProcessor('quimble-tap', Tap);`;

  // `page`: the screen, getters for what the page holds, and sound(), which makes its audio
  // context.
  function Attach(page) {
    let tap = null;  // { chunks: [...], node } while recording
    // Where the engine never plays in real time (a browser with no sound device keeps its
    // context suspended), the tones the game handed over are rendered offline instead, by the
    // same synthesis: each stretch once no tone of it sounds any more.
    const offline = { events: [], renderedTo: null, first: null };
    let mode = null;  // 'live' or 'offline', fixed by the first recording taken
    let everRan = false;
    QuimbleSound.Hear((event) => {
      if (tap === null) return;
      offline.events.push(event.bell ? { ...event, end: event.start + 0.2 } : event);
    });

    // The start of the run of joined tones that `event` is in.
    function RunStart(index) {
      while (index > 0 && offline.events[index].joins && !offline.events[index - 1].bell) --index;
      return offline.events[index].start;
    }

    async function RenderOffline() {
      const events = offline.events;
      if (events.length === 0) return null;
      if (offline.first === null) offline.renderedTo = offline.first = events[0].start;
      // A tone the game hands over a little late still joins the one before it: a stretch is
      // rendered once it has been quiet a while.
      let to = performance.now() / 1000 - 0.1;
      for (let moved = true; moved;) {
        moved = false;
        events.forEach((event, i) => {
          if (event.start < to && event.end > to) {
            to = RunStart(i);
            moved = true;
          }
        });
      }
      const from = offline.renderedTo;
      const rate = page.audio ? page.audio.sampleRate : 48000;
      const frames = Math.floor((to - from) * rate);
      if (frames <= 0) return null;
      const context = new OfflineAudioContext(1, frames, rate);
      const tones = new QuimbleSound.Tones(context);
      tones.lead = 0;
      let previous = null;
      for (const event of events) {
        if (event.end <= from || event.start >= to) continue;
        const begin = Math.max(0, event.start - from);
        if (event.bell) tones.Bell(begin);
        else tones.Place(event.frequency, begin, event.end - Math.max(event.start, from),
          event.joins && previous !== null && !previous.bell);
        previous = event;
      }
      const rendered = await context.startRendering();
      offline.renderedTo = from + frames / rate;
      return { first: Math.round((from - offline.first) * rate), samples: rendered.getChannelData(0), rate };
    }

    function Encoded(samples) {
      const joined = new Int16Array(samples.length);
      samples.forEach((sample, i) => { joined[i] = Math.max(-32767, Math.min(32767, Math.round(sample * 32767))); });
      let binary = '';
      const bytes = new Uint8Array(joined.buffer);
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(binary);
    }

    async function Record() {
      const { audio, tones } = page.sound();
      if (tap !== null) return;
      everRan = everRan || audio.state === 'running';
      audio.addEventListener('statechange', () => { everRan = everRan || audio.state === 'running'; });
      const url = `data:text/javascript;base64,${btoa(kTapSource)}`;  // file:// pages can load this
      await audio.audioWorklet.addModule(url);
      const node = new AudioWorkletNode(audio, 'quimble-tap', { numberOfOutputs: 1 });
      tap = { chunks: [], node };
      node.port.onmessage = (message) => tap.chunks.push(message.data);
      tones.output.connect(node);
      node.connect(audio.destination);  // pulled by the graph; its own output is silence
    }

    function StopRecording() {
      if (tap === null) return;
      page.tones.output.disconnect(tap.node);
      tap.node.disconnect();
      tap.node.port.onmessage = null;
      tap = null;
    }

    const screen = page.screen;
    window.quimble = {
      get state() { return page.state; },
      get pad() { return page.pad; },
      get tables() { return page.tables; },
      // What the upright view shows: its lines of text, its cells' size in CSS pixels, and
      // where its window of the board lies on the screen. null where it does not show.
      get upright() { return page.upright; },
      screenText() {
        const rows = [];
        for (let row = 1; row <= screen.rows; ++row) rows.push(screen.RowText(row));
        return rows;
      },
      cell(row, column) {
        const at = 3 * ((row - 1) * screen.columns + column - 1);
        const shown = screen.shown;
        return { character: shown[at], foreground: shown[at + 1], background: shown[at + 2] };
      },
      get blinkOn() { return screen.blinkOn; },
      get soundStarted() { return QuimbleSound.started; },
      get framesPainted() { return screen.framesPainted; },
      get lastPaint() { return screen.lastPaint; },
      // When the last frame was drawn, on the same clock, and the paint it shows.
      get lastFrame() { return screen.lastFrame; },
      get frameShows() { return screen.frameShows; },
      record: Record,
      stopRecording: StopRecording,
      audioFacts() {
        const audio = page.audio;
        return audio && { state: audio.state, sampleRate: audio.sampleRate, baseLatency: audio.baseLatency,
          outputLatency: audio.outputLatency, currentTime: audio.currentTime, lead: page.tones.lead,
          clockOffset: performance.now() / 1000 - audio.currentTime };
      },
      // The recorded samples since the last call, as 16-bit integers in base64, with the audio
      // clock's frame of the first (offline: the frame from the first tone handed over).
      async takeRecording() {
        const chunks = tap ? tap.chunks : [];
        if (mode === null && (everRan || chunks.length > 0)) mode = 'live';
        if (mode === null && offline.events.length > 0 && !everRan) mode = 'offline';
        if (mode === 'offline') {
          const rendered = await RenderOffline();
          if (rendered === null) return { first: -1, samples: '', offline: true };
          return { first: rendered.first, samples: Encoded(rendered.samples),
            sampleRate: rendered.rate, offline: true };
        }
        const taken = chunks.splice(0);
        if (taken.length === 0) return { first: -1, samples: '' };
        const joined = new Float32Array(taken.length * taken[0].samples.length);
        taken.forEach((chunk, i) => joined.set(chunk.samples, i * chunk.samples.length));
        return { first: taken[0].first, samples: Encoded(joined), sampleRate: page.audio.sampleRate };
      },
    };
  }

  return { Attach };
})();
