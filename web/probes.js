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

    async function Record() {
      const { audio, tones } = page.sound();
      if (tap !== null) return;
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
      // clock's frame of the first.
      takeRecording() {
        const chunks = tap ? tap.chunks.splice(0) : [];
        if (chunks.length === 0) return { first: -1, samples: '' };
        const joined = new Int16Array(chunks.length * chunks[0].samples.length);
        let at = 0;
        for (const chunk of chunks) {
          for (const sample of chunk.samples) joined[at++] = Math.max(-32767, Math.min(32767, Math.round(sample * 32767)));
        }
        let binary = '';
        const bytes = new Uint8Array(joined.buffer);
        for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return { first: chunks[0].first, samples: btoa(binary), sampleRate: page.audio.sampleRate };
      },
    };
  }

  return { Attach };
})();
