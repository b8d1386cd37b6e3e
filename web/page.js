// The page around the program: the canvas, the keyboard (a real one, a
// phone's soft one and a row of the PC's keys for touch screens), the
// speaker, the record's download, the program's own output and the screen as
// text for assistive technology. Each run of the program is a fresh instance
// of the module, given an object (its Module.page) through which the host
// reaches all of these.
'use strict';

const Tovaskel = (() => {
  const kWidth = 720;
  const kHeight = 400;
  const kPresentLog = 20000;  // presents kept for a look at the timing
  const kTextSettleMs = 250;  // the screen's text is told once it has stood this long

  // ---- Keys -------------------------------------------------------------

  // The PC's codes of the browser's named keys, from the program: for each
  // name, the scan codes of the key alone and with Shift, Ctrl and Alt.
  const keyForms = new Map();
  const scans = { shiftTab: 0, altBackspace: 0, altEnter: 0 };
  const kControlCodes = { Enter: 13, Backspace: 8, Escape: 27, Tab: 9 };

  function learnKeys(instance) {
    if (keyForms.size > 0) return;
    for (let i = 0; i < instance._web_key_count(); ++i) {
      const name = instance.UTF8ToString(instance._web_key_name(i));
      keyForms.set(name, [0, 1, 2, 3].map((form) => instance._web_key_scan(i, form)));
    }
    scans.shiftTab = instance._web_scan_shift_tab();
    scans.altBackspace = instance._web_scan_alt_backspace();
    scans.altEnter = instance._web_scan_alt_enter();
  }

  // The key that takes the focus from the screen to the page's controls while
  // the program runs; the program has no use for it.
  function isLeaveKey(e) {
    return e.key === 'F6' && e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;
  }

  // A press waits in the page as {code}, {scan} for an extended key, or
  // {char} for a printable character (a Unicode code point), which becomes
  // its code-page-437 code when the program takes it.

  // The presses of one KeyboardEvent: an empty list for a key the PC has no
  // code for (it is still the page's), null for a key left to the browser
  // (its shortcuts with Ctrl, Alt or Meta, input methods).
  function pressesOfKey(e) {
    if (e.isComposing || e.key === 'Process' || e.key === 'Dead' || e.key === 'Unidentified' || e.keyCode === 229) return null;
    if (e.metaKey) return null;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const ctrl = e.ctrlKey && !altGraph, alt = e.altKey && !altGraph;
    const forms = keyForms.get(e.key);
    if (forms) {
      const scan = forms[alt ? 3 : ctrl ? 2 : e.shiftKey ? 1 : 0];
      return scan ? [{ scan }] : [];
    }
    if (e.key in kControlCodes) {
      if (e.key === 'Tab' && alt) return null;
      if (e.key === 'Tab' && e.shiftKey && !ctrl) return [{ scan: scans.shiftTab }];
      if (e.key === 'Backspace' && alt && !ctrl) return [{ scan: scans.altBackspace }];
      if (e.key === 'Enter' && alt && !ctrl) return [{ scan: scans.altEnter }];
      return ctrl || alt ? null : [{ code: kControlCodes[e.key] }];
    }
    const chars = [...e.key];
    if (ctrl || alt) return null;
    return chars.length === 1 ? [{ char: chars[0].codePointAt(0) }] : [];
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

  // ---- What the form can still take --------------------------------------

  // The form as the program would stand after the presses: the field (the
  // number of fields once it is saved) and the length typed in it.
  function formAfter(start, presses, rooms, takes) {
    let { field, typed } = start;
    for (const p of presses) {
      if (field >= rooms.length) break;
      if ('scan' in p) continue;
      const code = 'code' in p ? p.code : null;
      if (code === 27) field = rooms.length;
      else if (code === 13) { ++field; typed = 0; }
      else if (code === 8) typed = Math.max(0, typed - 1);
      else if (takes(p) && typed < rooms[field]) ++typed;
    }
    return { field, typed };
  }

  // A paste cut to what the form can still take after `start`: each line to
  // the room left in its field, no lines after the last field's. Returns the
  // presses kept and the count of characters left out.
  function cutPaste(presses, start, rooms, takes) {
    const kept = [];
    let { field, typed } = start;
    let left = 0;
    for (const p of presses) {
      if (field >= rooms.length) { ++left; continue; }
      if ('code' in p && p.code === 13) { kept.push(p); ++field; typed = 0; continue; }
      if (!takes(p)) continue;  // the program would drop it: it costs nothing
      if (typed < rooms[field]) { kept.push(p); ++typed; } else ++left;
    }
    return { kept, left };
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

  // ---- The picture ------------------------------------------------------

  // How the 720 x 400 dots fit into a space of width x height CSS pixels on
  // a display of dpr device pixels to the CSS pixel: the largest whole number
  // of device pixels a dot, or, where not even one fits, shrunk smoothly.
  // Sizes in device pixels.
  function fitPicture(width, height, dpr) {
    const fit = Math.min((width * dpr) / kWidth, (height * dpr) / kHeight);
    if (fit >= 1) {
      const scale = Math.floor(fit);
      return { scale, sharp: true, width: kWidth * scale, height: kHeight * scale };
    }
    const w = Math.max(1, Math.floor(kWidth * fit)), h = Math.max(1, Math.floor(kHeight * fit));
    return { scale: fit, sharp: false, width: w, height: h };
  }

  // For each dot of a line `to` long, the dots of a line `from` long that it
  // covers and how much of each: an average over the area, so that no dot is
  // left out however small the picture.
  function coverage(from, to) {
    const spans = [];
    const step = from / to;
    for (let i = 0; i < to; ++i) {
      const a = i * step, b = (i + 1) * step;
      const parts = [];
      for (let s = Math.floor(a); s < b && s < from; ++s) {
        const w = Math.min(b, s + 1) - Math.max(a, s);
        if (w > 1e-9) parts.push([s, w / step]);
      }
      spans.push(parts);
    }
    return spans;
  }

  function shrink(rgba, width, height) {
    const across = coverage(kWidth, width), down = coverage(kHeight, height);
    const rows = new Float32Array(width * kHeight * 3);
    for (let y = 0; y < kHeight; ++y) {
      for (let x = 0; x < width; ++x) {
        let r = 0, g = 0, b = 0;
        for (const [s, w] of across[x]) {
          const i = (y * kWidth + s) * 4;
          r += rgba[i] * w; g += rgba[i + 1] * w; b += rgba[i + 2] * w;
        }
        const o = (y * width + x) * 3;
        rows[o] = r; rows[o + 1] = g; rows[o + 2] = b;
      }
    }
    const out = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        let r = 0, g = 0, b = 0;
        for (const [s, w] of down[y]) {
          const i = (s * width + x) * 3;
          r += rows[i] * w; g += rows[i + 1] * w; b += rows[i + 2] * w;
        }
        const o = (y * width + x) * 4;
        out[o] = Math.round(r); out[o + 1] = Math.round(g); out[o + 2] = Math.round(b); out[o + 3] = 255;
      }
    }
    return out;
  }

  // ---- The page ---------------------------------------------------------

  const speaker = new Speaker();
  const queue = [];  // presses waiting for the program, oldest first
  let run = null;    // the run of the program now on the screen
  let factory = null;
  let settings = {};
  let audioAsked = false;
  let lastDots = null;  // the picture last presented, 720 x 400 RGBA
  let fitted = null;    // the fit the canvas has now

  const state = {
    loadAt: null,       // the load event, on the performance clock
    presents: [],       // {t, cells, dac} of each picture put on the canvas
    records: [],        // {name, bytes, mode}: each record as it was written
    output: '',
    exitCode: null,
    runs: 0,
    fit: null,          // {scale, sharp, width, height, left, top, dpr}
    told: '',           // what the live region last said
    pasteLeftOut: 0,
  };

  function element(id) { return document.getElementById(id); }

  function drawPicture() {
    if (!lastDots || !fitted) return;
    const canvas = element('screen');
    const context = canvas.getContext('2d', { alpha: false });
    if (fitted.sharp) context.putImageData(new ImageData(lastDots, kWidth, kHeight), 0, 0);
    else context.putImageData(new ImageData(shrink(lastDots, fitted.width, fitted.height), fitted.width, fitted.height), 0, 0);
  }

  // Sizes the canvas in whole device pixels, at a place that is a whole
  // device pixel too, centred in the stage; the stage is fitted into the
  // part of the page that shows (a phone's soft keyboard takes the rest).
  function fitScreen() {
    const viewport = window.visualViewport;
    const body = document.body;
    if (viewport && viewport.height < window.innerHeight - 1) {
      body.style.height = viewport.height + 'px';
      body.style.transform = `translateY(${viewport.offsetTop}px)`;
    } else {
      body.style.height = '';
      body.style.transform = '';
    }
    const stage = element('stage');
    const canvas = element('screen');
    const dpr = window.devicePixelRatio || 1;
    const fit = fitPicture(stage.clientWidth, stage.clientHeight, dpr);
    // The place on a grid of whole CSS pixels that are whole device pixels
    // too (at 1.5, every second CSS pixel), so that no rounding of the
    // browser's can move the picture by a device pixel.
    const grid = pixelGrid(dpr);
    const place = (room, size) => Math.max(0, Math.floor((room - size / dpr) / 2 / grid) * grid);
    const left = Math.round(place(stage.clientWidth, fit.width) * dpr);
    const top = Math.round(place(stage.clientHeight, fit.height) * dpr);
    const bitmapWidth = fit.sharp ? kWidth : fit.width, bitmapHeight = fit.sharp ? kHeight : fit.height;
    const changed = !fitted || fitted.sharp !== fit.sharp || fitted.width !== fit.width || fitted.height !== fit.height;
    if (canvas.width !== bitmapWidth || canvas.height !== bitmapHeight) {
      canvas.width = bitmapWidth;
      canvas.height = bitmapHeight;
    }
    canvas.classList.toggle('sharp', fit.sharp);
    // The canvas is laid out a CSS pixel to a device pixel and scaled down
    // by the ratio, since a size such as 800 / 3 CSS pixels has no exact
    // layout, and the browser would stretch the picture by a fraction.
    canvas.style.width = fit.width + 'px';
    canvas.style.height = fit.height + 'px';
    canvas.style.transform = dpr === 1 ? '' : `scale(${1 / dpr})`;
    const typing = element('typing');
    typing.style.width = fit.width / dpr + 'px';
    typing.style.height = fit.height / dpr + 'px';
    for (const e of [canvas, typing]) {
      e.style.left = left / dpr + 'px';
      e.style.top = top / dpr + 'px';
    }
    fitted = fit;
    state.fit = Object.assign({ left, top, dpr }, fit);
    if (changed) drawPicture();
    canvas.style.visibility = 'visible';
  }

  // The fewest CSS pixels that make a whole number of device pixels (1 at
  // ratio 2, 2 at 1.5, 4 at 1.25); 1 where none up to 16 do.
  function pixelGrid(dpr) {
    for (let n = 1; n <= 16; ++n) if (Math.abs(n * dpr - Math.round(n * dpr)) < 1e-6) return n;
    return 1;
  }

  // A change of devicePixelRatio (zoom, another monitor) may come with no
  // resize: a media query for the ratio now tells when it ends.
  function watchPixelRatio() {
    if (!window.matchMedia) return;
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    const onChange = () => {
      query.removeEventListener('change', onChange);
      fitScreen();
      watchPixelRatio();
    };
    query.addEventListener('change', onChange);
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

  function running() { return run !== null && !run.ended; }

  function type(presses) {
    if (!running() || presses.length === 0) return;
    document.body.classList.add('typed');
    queue.push(...presses);
    wakeRun();
  }

  // The program has the keys while it runs and the focus is on its screen;
  // on the page's own controls, and once it has ended, they are the page's.
  function programHasKeys() {
    if (!running()) return false;
    const focus = document.activeElement;
    return !focus || focus === document.body || focus === element('typing') || focus === element('screen');
  }

  function onKeyDown(e) {
    startAudio();
    if (isLeaveKey(e) && running()) {
      e.preventDefault();
      element('sound').focus();
      return;
    }
    if (!programHasKeys()) return;
    const presses = pressesOfKey(e);
    if (presses === null) return;
    e.preventDefault();
    type(presses);
  }

  // Soft keyboards: their text comes as input events, mostly with no key
  // (keydown 229), and some of it while a word is being composed. What the
  // composition has typed so far is kept, so that a change of it sends only
  // the difference.
  let composed = '';

  function sendTextChange(from, to) {
    const a = [...from], b = [...to];
    let same = 0;
    while (same < a.length && same < b.length && a[same] === b[same]) ++same;
    const presses = [];
    for (let i = same; i < a.length; ++i) presses.push({ code: 8 });
    presses.push(...pressesOfText(b.slice(same).join('')));
    type(presses);
  }

  function onBeforeInput(e) {
    if (!running()) return;
    switch (e.inputType) {
      case 'insertText':
      case 'insertReplacementText':
        // One that cannot be cancelled lands in the typing area: the input
        // event that follows types it.
        if (e.isComposing || !e.cancelable) return;
        e.preventDefault();
        type(pressesOfText(e.data ?? (e.dataTransfer ? e.dataTransfer.getData('text/plain') : '')));
        return;
      case 'insertLineBreak':
      case 'insertParagraph':
        if (!e.cancelable) return;
        e.preventDefault();
        type([{ code: 13 }]);
        return;
      case 'deleteContentBackward':
        if (e.isComposing) return;
        e.preventDefault();
        type([{ code: 8 }]);
        return;
      default:
        break;
    }
  }

  // What reaches the typing area some other way: a composition, or text a
  // browser put there without a cancellable beforeinput.
  function onTyped(e) {
    const typing = element('typing');
    if (e && e.isComposing) {
      sendTextChange(composed, typing.value);
      composed = typing.value;
      return;
    }
    sendTextChange(composed, typing.value);
    composed = '';
    typing.value = '';
  }

  function onPaste(e) {
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    e.preventDefault();
    if (!running()) return;
    paste(text);
  }

  // A paste is cut to what the form can still take, so that its keys never
  // hold the program for long; the page tells what was left out.
  function paste(text) {
    const presses = pressesOfText(text);
    const form = formNow();
    let kept = presses, left = 0;
    if (form) {
      const takes = (p) => codesOfPress(p, cp437).length > 0;
      const after = formAfter(form.start, queue, form.rooms, takes);
      ({ kept, left } = cutPaste(presses, after, form.rooms, takes));
    }
    state.pasteLeftOut = left;
    element('notice').textContent = left > 0
      ? `The paste was cut: ${left.toLocaleString('en')} of its ${presses.length.toLocaleString('en')} characters did not fit in the form and were left out.`
      : '';
    type(kept);
  }

  function cp437(u) { return run && run.instance ? run.instance._web_cp437(u) : -1; }

  // The field being edited and the room of every field; outside the form,
  // as the form stands when it begins.
  function formNow() {
    const instance = run && run.instance;
    if (!instance) return null;
    const rooms = [];
    for (let i = 0; ; ++i) {
      const room = instance._web_form_room(i);
      if (room <= 0) break;
      rooms.push(room);
    }
    const field = instance._web_form_field();
    const start = field < 0 ? { field: 0, typed: 0 } : { field, typed: instance._web_form_typed_length(field) };
    return { start, rooms };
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

  // ---- The screen as text -------------------------------------------------

  // What the screen says now: its rows, and what it asks of the user (the
  // title menu and its chosen item, or the field being edited with its label
  // and what has been typed in it).
  function screenText(instance) {
    const text = (f, ...args) => instance.UTF8ToString(instance[f](...args));
    const rows = text('_web_screen_text');
    const chosen = instance._web_menu_chosen();
    let now;
    if (chosen >= 0) {
      const items = [0, 1].map((i) => text('_web_menu_item', i) + (i === chosen ? ' (chosen)' : ''));
      now = `Title menu: ${items.join(', ')}. Up and Down choose, Enter acts.`;
    } else {
      const field = instance._web_form_field();
      if (field >= 0) {
        now = `${text('_web_form_label', field)}: ${text('_web_form_typed', field) || '(empty)'}`;
      } else {
        now = rows.split('\n').map((line) => line.trim()).filter((line) => line !== '').join('\n');
      }
    }
    return { rows, now };
  }

  let pendingText = null;
  let textTimer = null;

  // Told once the screen has stood still: its text, and its colours (a fade
  // changes only the colours, and a screen is not finished while it fades).
  function tell(instance, coloursChanged) {
    const next = screenText(instance);
    if (!coloursChanged && pendingText && next.rows === pendingText.rows && next.now === pendingText.now) return;
    pendingText = next;
    clearTimeout(textTimer);
    textTimer = setTimeout(() => {
      textTimer = null;
      element('screen-text').textContent = pendingText.rows;
      if (pendingText.now !== state.told) {
        state.told = pendingText.now;
        element('now').textContent = pendingText.now;
      }
    }, kTextSettleMs);
  }

  // ---- A run --------------------------------------------------------------

  // One run of the program: what its host calls.
  function makeRun() {
    const t0 = performance.now();
    const channel = new MessageChannel();
    const turns = [];
    channel.port1.onmessage = () => { const f = turns.shift(); if (f) f(); };
    const seedParam = new URLSearchParams(location.search).get('seed');
    const seed = seedParam !== null && /^\d+$/.test(seedParam) ? Number(seedParam) % 4294967296 : -1;
    let lastCells = null, lastDac = null;

    const r = {
      // A run that is replaced answers no more. Its channel is closed too: a
      // port that listens is kept alive by the page, and with it everything
      // the run holds, the program's whole instance and memory.
      stop() {
        r.stopped = true;
        channel.port1.close();
        turns.length = 0;
      },
      stopped: false,
      ended: false,
      waker: null,
      instance: null,
      now: () => performance.now() - t0,
      fixedSeed: () => seed,
      takePress(room) {
        while (queue.length > 0) {
          const codes = codesOfPress(queue[0], cp437);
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
        if (!lastDots) lastDots = new Uint8ClampedArray(kWidth * kHeight * 4);
        lastDots.set(dots);
        // Some changes of the ratio come with no event (a browser's emulation
        // of another display): looked at with every picture too.
        if ((window.devicePixelRatio || 1) !== state.fit.dpr) fitScreen();
        drawPicture();
        if (state.presents.length < kPresentLog) state.presents.push({ t: performance.now(), cells, dac });
        if ((cells !== lastCells || dac !== lastDac) && r.instance) {
          const coloursChanged = dac !== lastDac;
          lastCells = cells;
          lastDac = dac;
          tell(r.instance, coloursChanged);
        }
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
    if (run) run.stop();
    queue.length = 0;
    state.exitCode = null;
    state.output = '';
    element('output').textContent = '';
    element('again').hidden = true;
    element('notice').textContent = '';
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

  // The row of the PC's keys for touch screens, and the hint to tap the
  // screen for the soft keyboard, until the first key.
  function showTouch() {
    if (document.body.classList.contains('touch')) return;
    document.body.classList.add('touch');
    fitScreen();
  }

  function setUpTouch() {
    const touch = element('touch');
    for (const button of touch.querySelectorAll('button')) {
      // The button must not take the focus from the typing area, or the soft
      // keyboard would go away.
      button.addEventListener('mousedown', (e) => e.preventDefault());
      button.addEventListener('click', () => {
        startAudio();
        const name = button.dataset.key;
        const presses = keyForms.has(name) ? [{ scan: keyForms.get(name)[0] }] : [{ code: kControlCodes[name] }];
        type(presses);
      });
    }
    if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) showTouch();
    document.addEventListener('pointerdown', (e) => { if (e.pointerType === 'touch') showTouch(); });
  }

  function start(moduleFactory, options = {}) {
    settings = options;
    factory = (moduleSettings) => moduleFactory(Object.assign(moduleSettings, {
      // The instance is known before the program runs.
      onRuntimeInitialized() {
        learnKeys(this);
        describeMessage(this);
        moduleSettings.page.instance = this;
      },
      locateFile: (path) => (path.endsWith('.wasm') && settings.wasm ? settings.wasm : path),
    }));
    const sound = element('sound');
    sound.addEventListener('click', (e) => {
      speaker.setMuted(!speaker.muted);
      sound.textContent = speaker.muted ? 'Sound: off' : 'Sound: on';
      if (e.detail > 0) focusTyping();  // a click, not a key
    });
    element('again').addEventListener('click', () => { startRun(); focusTyping(); });
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('pointerdown', startAudio);
    document.addEventListener('paste', onPaste);
    const typing = element('typing');
    typing.addEventListener('beforeinput', onBeforeInput);
    typing.addEventListener('input', onTyped);
    typing.addEventListener('compositionend', () => onTyped());
    element('stage').addEventListener('click', focusTyping);
    window.addEventListener('resize', fitScreen);
    if (window.visualViewport) {
      window.visualViewport.addEventListener('resize', fitScreen);
      window.visualViewport.addEventListener('scroll', fitScreen);
    }
    window.addEventListener('load', () => { state.loadAt = performance.now(); });
    setUpTouch();
    watchPixelRatio();
    fitScreen();
    focusTyping();
    startRun();
  }

  // The key mapping as the page uses it, for a look from outside.
  function codesOfEvent(init) {
    const presses = pressesOfKey(new KeyboardEvent('keydown', init));
    if (presses === null) return null;
    return presses.flatMap((p) => codesOfPress(p, cp437));
  }

  // The message that scrolls along the bottom, told once, whole.
  function describeMessage(instance) {
    element('message').textContent = 'Along the bottom of the screen a message scrolls by: ' +
      instance.UTF8ToString(instance._web_message());
  }

  return {
    start, state, Speaker, codesOfEvent, pressesOfText, queue, fitPicture, coverage, cutPaste, formAfter,
    paste, picture: () => lastDots,
  };
})();
