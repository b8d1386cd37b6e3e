// The page around the program: the canvas, the keyboard, the speaker, the
// record's download and the program's own output. Each run of the program is
// a fresh instance of the module, given an object (its Module.page) through
// which the host reaches all of these.
'use strict';

const Tovaskel = (() => {
  const kWidth = 720;
  const kHeight = 400;
  const kPresentLog = 20000;  // presents kept for a look at the timing

  // ---- Keys -------------------------------------------------------------

  // The extended keys of a PC keyboard: 0, then the scan code.
  const kScanCodes = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77,
    Home: 71, End: 79, PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    F11: 133, F12: 134,
  };
  const kShiftTabScan = 15;
  const kControlCodes = { Enter: 13, Backspace: 8, Escape: 27, Tab: 9 };

  // A press waits in the page as {code}, {scan} for an extended key, or
  // {char} for a printable character (a Unicode code point), which becomes
  // its code-page-437 code when the program takes it.

  // The presses of one KeyboardEvent: an empty list for a key the PC has no
  // code for (it is still the page's), null for a key left to the browser
  // (its shortcuts with Ctrl, Alt or Meta).
  function pressesOfKey(e) {
    if (e.isComposing || e.key === 'Process' || e.key === 'Dead' || e.key === 'Unidentified') return null;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const shortcut = (e.ctrlKey || e.altKey || e.metaKey) && !altGraph;
    if (e.key in kScanCodes) return shortcut ? null : [{ scan: kScanCodes[e.key] }];
    if (e.key === 'Tab' && e.shiftKey && !shortcut) return [{ scan: kShiftTabScan }];
    if (e.key in kControlCodes) return shortcut ? null : [{ code: kControlCodes[e.key] }];
    const chars = [...e.key];
    if (chars.length === 1 && !shortcut) return [{ char: chars[0].codePointAt(0) }];
    return shortcut ? null : [];
  }

  // The presses of pasted or composed text: line ends as Enter, tabs as Tab.
  function pressesOfText(text) {
    const presses = [];
    const normal = text.replace(/\r\n?/g, '\n');
    for (const c of normal) {
      if (c === '\n') presses.push({ code: 13 });
      else if (c === '\t') presses.push({ code: 9 });
      else if (c.codePointAt(0) >= 0x20 && c.codePointAt(0) !== 0x7f) presses.push({ char: c.codePointAt(0) });
    }
    return presses;
  }

  // The codes of a press, as the keyboard buffer takes them; none for a
  // character that code page 437 lacks.
  function codesOfPress(press, cp437) {
    if ('scan' in press) return [0, press.scan];
    if ('code' in press) return [press.code];
    if (press.char < 0x80) return [press.char];
    const code = cp437(press.char);
    return code < 0 ? [] : [code];
  }

  // ---- The speaker ------------------------------------------------------

  // The PC speaker: a square wave at the tone's frequency, switched on and
  // off; the console's bell is a short tone of its own.
  class Speaker {
    constructor() {
      this.context = null;
      this.muted = false;
      this.hz = 0;
      this.lastBellAt = -Infinity;
    }

    // Connects to an audio context (the page's, made on the first key, or an
    // offline one), starting whatever tone is on.
    attach(context) {
      this.context = context;
      this.gain = context.createGain();
      this.gain.gain.value = 0;
      this.gain.connect(context.destination);
      this.oscillator = context.createOscillator();
      this.oscillator.type = 'square';
      this.oscillator.connect(this.gain);
      this.oscillator.start(0);
      this.tone(this.hz, context.currentTime);
    }

    level() { return this.muted ? 0 : 0.08; }

    tone(hz, when) {
      this.hz = hz;
      if (!this.context) return;
      const t = when === undefined ? this.context.currentTime : when;
      if (hz > 0) this.oscillator.frequency.setValueAtTime(hz, t);
      this.gain.gain.setValueAtTime(hz > 0 ? this.level() : 0, t);
    }

    // The console's bell: hz hertz for seconds (the host's, the PC's beep).
    bell(hz, seconds, when) {
      if (!this.context || this.muted) return;
      const t = when === undefined ? this.context.currentTime : when;
      if (t - this.lastBellAt < 0.1) return;
      this.lastBellAt = t;
      const gain = this.context.createGain();
      gain.gain.value = this.level();
      gain.connect(this.context.destination);
      const oscillator = this.context.createOscillator();
      oscillator.type = 'square';
      oscillator.frequency.value = hz;
      oscillator.connect(gain);
      oscillator.start(t);
      oscillator.stop(t + seconds);
      oscillator.onended = () => gain.disconnect();
    }

    setMuted(muted) {
      this.muted = muted;
      this.tone(this.hz);
    }
  }

  // ---- The page ---------------------------------------------------------

  const speaker = new Speaker();
  const queue = [];  // presses waiting for the program, oldest first
  let run = null;    // the run of the program now on the screen
  let factory = null;
  let audioAsked = false;

  const state = {
    loadAt: null,       // the load event, on the performance clock
    presents: [],       // {t, cells, dac} of each picture put on the canvas
    records: [],        // {name, bytes, mode}: each record as it was written
    output: '',
    exitCode: null,
    runs: 0,
  };

  function element(id) { return document.getElementById(id); }

  function fitScreen() {
    const stage = element('stage');
    const canvas = element('screen');
    const fit = Math.min(stage.clientWidth / kWidth, stage.clientHeight / kHeight);
    // The largest whole scale that fits keeps every dot square and sharp; a
    // window smaller than the picture gets it scaled down.
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    const w = Math.round(kWidth * scale), h = Math.round(kHeight * scale);
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    const typing = element('typing');
    typing.style.width = w + 'px';
    typing.style.height = h + 'px';
  }

  function startAudio() {
    if (audioAsked) return;
    audioAsked = true;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    const context = new Context();
    speaker.attach(context);
    if (context.state === 'suspended') context.resume().catch(() => {});
  }

  function wakeRun() {
    if (run && run.waker) run.waker();
  }

  function type(presses) {
    if (!run || run.ended || presses.length === 0) return;
    queue.push(...presses);
    wakeRun();
  }

  function onKeyDown(e) {
    startAudio();
    const presses = pressesOfKey(e);
    if (presses === null) return;
    e.preventDefault();
    type(presses);
  }

  // Text that reaches the typing area some other way than a key we took
  // (an input method, a composed character): typed in, then cleared.
  function onTyped() {
    const typing = element('typing');
    if (typing.value === '') return;
    type(pressesOfText(typing.value));
    typing.value = '';
  }

  function onPaste(e) {
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    e.preventDefault();
    type(pressesOfText(text));
  }

  function showOutput(text) {
    state.output += text;
    element('output').textContent = state.output;
    fitScreen();
  }

  function offerRecord(name, bytes, mode) {
    const copy = new Uint8Array(bytes);
    state.records.push({ name, bytes: copy, mode });
    const url = URL.createObjectURL(new Blob([copy], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = 'Your record: ' + name;
    const records = element('records');
    records.textContent = '';
    records.appendChild(link);
    fitScreen();
    link.click();
  }

  // One run of the program: what its host calls.
  function makeRun() {
    const t0 = performance.now();
    const canvas = element('screen').getContext('2d', { alpha: false });
    const channel = new MessageChannel();
    const turns = [];
    channel.port1.onmessage = () => { const f = turns.shift(); if (f) f(); };
    const seedParam = new URLSearchParams(location.search).get('seed');
    const seed = seedParam !== null && /^\d+$/.test(seedParam) ? Number(seedParam) % 4294967296 : -1;

    const r = {
      stopped: false,
      ended: false,
      waker: null,
      instance: null,
      now: () => performance.now() - t0,
      fixedSeed: () => seed,
      takePress(room) {
        while (queue.length > 0) {
          const codes = codesOfPress(queue[0], (u) => r.instance ? r.instance._web_cp437(u) : -1);
          if (codes.length === 0) { queue.shift(); continue; }
          if (codes.length > room) return -1;
          queue.shift();
          return codes.length === 2 ? 256 + codes[1] : codes[0];
        }
        return -1;
      },
      // Resolves at t0 + at to the millisecond: a timer for the most of the
      // wait (the browser may add 4 ms or more to it), then turns of a
      // message channel, which come at once. A stopped run never resolves.
      sleepUntil(at, wakeOnKey) {
        return new Promise((resolve) => {
          let timer = null;
          let done = false;
          const check = () => {
            if (done || r.stopped) return;
            const left = at - r.now();
            if (left <= 0 || (wakeOnKey && queue.length > 0)) {
              done = true;
              if (timer !== null) clearTimeout(timer);
              if (r.waker === check) r.waker = null;
              resolve();
              return;
            }
            if (left > 6) {
              if (timer === null) timer = setTimeout(() => { timer = null; check(); }, Math.min(left - 5, 1e6));
            } else {
              turns.push(check);
              channel.port2.postMessage(0);
            }
          };
          if (wakeOnKey) r.waker = check;
          check();
        });
      },
      nextTurn() {
        return new Promise((resolve) => {
          turns.push(() => { if (!r.stopped) resolve(); });
          channel.port2.postMessage(0);
        });
      },
      present(dots, cells, dac) {
        if (r.stopped) return;
        const image = new ImageData(new Uint8ClampedArray(dots.buffer, dots.byteOffset, dots.length), kWidth, kHeight);
        canvas.putImageData(image, 0, 0);
        if (state.presents.length < kPresentLog) state.presents.push({ t: performance.now(), cells, dac });
      },
      tone: (hz) => { if (!r.stopped) speaker.tone(hz); },
      bell: (hz, seconds) => { if (!r.stopped) speaker.bell(hz, seconds); },
      output: (stream, text) => showOutput(text),
      record: (name, bytes, mode) => offerRecord(name, bytes, mode),
      programEnded(code) {
        r.ended = true;
        state.exitCode = code;
        speaker.tone(0);
        queue.length = 0;
        element('again').hidden = false;
        fitScreen();
      },
    };
    return r;
  }

  function startRun() {
    if (run) run.stopped = true;
    queue.length = 0;
    state.exitCode = null;
    state.output = '';
    element('output').textContent = '';
    element('again').hidden = true;
    fitScreen();
    state.runs += 1;
    const r = makeRun();
    run = r;
    // The program's own output comes through the host; what the run time
    // says about itself goes to the console.
    factory({
      page: r,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
  }

  function focusTyping() {
    const typing = element('typing');
    if (document.activeElement !== typing) typing.focus({ preventScroll: true });
  }

  function start(moduleFactory) {
    factory = (settings) => moduleFactory(Object.assign(settings, {
      // The instance is known before the program runs.
      onRuntimeInitialized() { settings.page.instance = this; },
    }));
    const sound = element('sound');
    sound.addEventListener('click', () => {
      speaker.setMuted(!speaker.muted);
      sound.textContent = speaker.muted ? 'Sound: off' : 'Sound: on';
      focusTyping();
    });
    element('again').addEventListener('click', () => { startRun(); focusTyping(); });
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('pointerdown', startAudio);
    document.addEventListener('paste', onPaste);
    const typing = element('typing');
    typing.addEventListener('input', (e) => { if (!e.isComposing) onTyped(); });
    typing.addEventListener('compositionend', onTyped);
    element('stage').addEventListener('click', focusTyping);
    window.addEventListener('resize', fitScreen);
    window.addEventListener('load', () => { state.loadAt = performance.now(); });
    fitScreen();
    focusTyping();
    startRun();
  }

  // The key mapping as the page uses it, for a look from outside.
  function codesOfEvent(init) {
    const presses = pressesOfKey(new KeyboardEvent('keydown', init));
    if (presses === null) return null;
    const cp437 = (u) => (run && run.instance ? run.instance._web_cp437(u) : -1);
    return presses.flatMap((p) => codesOfPress(p, cp437));
  }

  return { start, state, Speaker, codesOfEvent, pressesOfText, queue };
})();
