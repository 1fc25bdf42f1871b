// The PDF, Word, PowerPoint and Markdown writers on 50 desktop-sized steps, each against a bare
// encode of the same frames with the same library (decode, draw, encode as PNG, then pictures
// only: one addImage a page, docx image runs, pptx addImage slides, fflate zipSync; no layout,
// no marks), in Debian's Chromium, a fresh browser for every run. Prints time and the
// renderer's peak memory (VmHWM) of each, and their ratios. The GIF (640) and the video
// (1920 × 1080) writers run against a bare encode of as many frames with the same library: each
// step's picture drawn fitted, no motion or marks, the same palette steps, or the same codec,
// bit rate, key frames and queue.
//   tools/page-bench <build-dir> [--runs N] [--only pdf,word,powerPoint,markdown,gif,mp4]
import { readFileSync, readdirSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { SECURE_ORIGIN, launchOptions } from '../browser/harness.js';
import { fixtureBytes } from '../browser/export-fixtures.js';
import { openLibraryPage, putBytes } from '../browser/export-page.js';

const runsAt = process.argv.indexOf('--runs');
const RUNS = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 3;
// --only pdf,word,powerPoint,markdown,gif,mp4: the rows to run (all by default).
const onlyAt = process.argv.indexOf('--only');
const ONLY = onlyAt > 0 ? new Set(process.argv[onlyAt + 1].split(',')) : null;
const wanted = (row) => !ONLY || ONLY.has(row);

function childrenOf(pid) {
  const kids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) kids.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return kids;
}

// The highest VmHWM (kB) of the browser's renderer processes.
function rendererPeakKb(browserPid) {
  let peak = 0;
  const walk = (pid) => {
    for (const kid of childrenOf(pid)) {
      try {
        const cmdline = readFileSync(`/proc/${kid}/cmdline`, 'utf8');
        if (cmdline.includes('--type=renderer')) {
          const hwm = /VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${kid}/status`, 'utf8'));
          if (hwm) peak = Math.max(peak, Number(hwm[1]));
        }
      } catch {
        // gone meanwhile
      }
      walk(kid);
    }
  };
  walk(browserPid);
  return peak;
}

async function writer(quality) {
  const x = globalThis.__ORLUMO_EXPORT__;
  const started = performance.now();
  const source = x.readExportSource(globalThis.__BENCH__);
  const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true } });
  const { blob, pages } = await x.guideToPdf(model, { pageSize: 'a4', layout: 'perStep', quality });
  release();
  return { ms: performance.now() - started, bytes: blob.size, pages };
}

async function bare(quality) {
  const x = globalThis.__ORLUMO_EXPORT__;
  const started = performance.now();
  const source = x.readExportSource(globalThis.__BENCH__);
  const smaller = quality === 'smaller';
  const doc = new x.jsPDF({ unit: 'pt', format: 'a4' });
  let first = true;
  for (const step of source.doc.guide.steps) {
    if (!step.media) continue;
    const bitmap = await createImageBitmap(new Blob([source.frames.get(step.media.file)], { type: step.media.mimeType }));
    const f = smaller ? Math.min(1, 1600 / Math.max(bitmap.width, bitmap.height)) : 1;
    const canvas = x.makeCanvas(Math.round(bitmap.width * f), Math.round(bitmap.height * f));
    canvas.getContext('2d').drawImage(bitmap, 0, 0, canvas.width, canvas.height);
    bitmap.close();
    const bytes = await x.canvasBytes(canvas, smaller ? 'image/jpeg' : 'image/png', smaller ? 0.82 : undefined);
    x.dropCanvas(canvas);
    if (!first) doc.addPage();
    first = false;
    doc.addImage(bytes, smaller ? 'JPEG' : 'PNG', 40, 40, 515.28, 289.85, undefined, 'FAST');
  }
  const blob = doc.output('blob');
  return { ms: performance.now() - started, bytes: blob.size, pages: doc.getNumberOfPages() };
}

async function documentWriter(format) {
  const x = globalThis.__ORLUMO_EXPORT__;
  const started = performance.now();
  const source = x.readExportSource(globalThis.__BENCH__);
  const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true } });
  let size;
  if (format === 'word') size = (await x.guideToDocxBlob(model, { pageSize: 'a4' })).size;
  if (format === 'powerPoint') size = (await x.guideToPptx(model, { size: 'wide', descriptionIn: 'notes' })).bytes.length;
  if (format === 'markdown') size = (await x.guideToMarkdownZip(model, {})).length;
  release();
  return { ms: performance.now() - started, bytes: size, pages: model.steps.length };
}

async function documentBare(format) {
  const x = globalThis.__ORLUMO_EXPORT__;
  const started = performance.now();
  const source = x.readExportSource(globalThis.__BENCH__);
  const pngs = [];
  for (const step of source.doc.guide.steps) {
    if (!step.media) continue;
    const bitmap = await createImageBitmap(new Blob([source.frames.get(step.media.file)], { type: step.media.mimeType }));
    const canvas = x.makeCanvas(bitmap.width, bitmap.height);
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    bitmap.close();
    pngs.push(await x.canvasBytes(canvas, 'image/png'));
    x.dropCanvas(canvas);
  }
  let size;
  if (format === 'word') {
    const children = pngs.map((data) => new x.DocxParagraph({ children: [new x.DocxImageRun({ type: 'png', data, transformation: { width: 602, height: 339 } })] }));
    size = (await x.DocxPacker.toBlob(new x.DocxDocument({ sections: [{ children }] }))).size;
  }
  if (format === 'powerPoint') {
    const pptx = new x.PptxGenJS();
    pptx.layout = 'LAYOUT_WIDE';
    for (const png of pngs) {
      let text = '';
      for (let i = 0; i < png.length; i += 0x8000) text += String.fromCharCode(...png.subarray(i, i + 0x8000));
      pptx.addSlide().addImage({ data: `data:image/png;base64,${btoa(text)}`, x: 1.4665, y: 1.15, w: 10.4, h: 5.85 });
    }
    size = (await pptx.write({ outputType: 'uint8array' })).length;
  }
  if (format === 'markdown') {
    const files = {};
    pngs.forEach((png, i) => {
      files[`images/step-${String(i + 1).padStart(2, '0')}.png`] = png;
    });
    size = x.zipSync(files, { level: 0 }).length;
  }
  return { ms: performance.now() - started, bytes: size, pages: pngs.length };
}

async function once(run, arg, bytes, origin) {
  const server = await chromium.launchServer(launchOptions());
  const browser = await chromium.connect(server.wsEndpoint());
  try {
    const { page, context, errors } = await openLibraryPage(browser, origin ? { origin } : {});
    await putBytes(page, '__BENCH__', bytes);
    const result = await page.evaluate(run, arg);
    const peakKb = rendererPeakKb(server.process().pid);
    if (errors.length) throw new Error(`the page failed: ${errors.join('; ')}`);
    await context.close();
    return { ...result, peakKb };
  } finally {
    await browser.close();
    await server.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const bytes = fixtureBytes('bench-50');
console.log(`bench-50.pqz: ${(bytes.length / 1e6).toFixed(1)} MB, ${RUNS} runs each, a fresh browser per run`);
for (const quality of wanted('pdf') ? ['recorded', 'smaller'] : []) {
  const rows = {};
  for (const kind of ['writer', 'bare']) {
    const runs = [];
    for (let i = 0; i < RUNS; i += 1) runs.push(await once(kind === 'writer' ? writer : bare, quality, bytes));
    rows[kind] = { ms: median(runs.map((r) => r.ms)), peakKb: median(runs.map((r) => r.peakKb)), bytes: runs[0].bytes, pages: runs[0].pages };
    console.log(
      `${quality.padEnd(8)} ${kind.padEnd(6)} ${rows[kind].ms.toFixed(0).padStart(7)} ms  ` +
        `${(rows[kind].peakKb / 1024).toFixed(0).padStart(5)} MB peak  ${(rows[kind].bytes / 1e6).toFixed(1)} MB pdf, ${rows[kind].pages} pages`,
    );
  }
  console.log(
    `${quality.padEnd(8)} ratio  time ${(rows.writer.ms / rows.bare.ms).toFixed(2)}  memory ${(rows.writer.peakKb / rows.bare.peakKb).toFixed(2)}  (aim ≤ 1.5 each)`,
  );
}
for (const format of ['word', 'powerPoint', 'markdown'].filter(wanted)) {
  const rows = {};
  for (const kind of ['documentWriter', 'documentBare']) {
    const runs = [];
    for (let i = 0; i < RUNS; i += 1) runs.push(await once(kind === 'documentWriter' ? documentWriter : documentBare, format, bytes));
    rows[kind] = { ms: median(runs.map((r) => r.ms)), peakKb: median(runs.map((r) => r.peakKb)), bytes: runs[0].bytes };
    console.log(
      `${format.padEnd(10)} ${(kind === 'documentWriter' ? 'writer' : 'bare').padEnd(6)} ${rows[kind].ms.toFixed(0).padStart(7)} ms  ` +
        `${(rows[kind].peakKb / 1024).toFixed(0).padStart(5)} MB peak  ${(rows[kind].bytes / 1e6).toFixed(1)} MB file`,
    );
  }
  const [w, b] = [rows.documentWriter, rows.documentBare];
  console.log(`${format.padEnd(10)} ratio  time ${(w.ms / b.ms).toFixed(2)}  memory ${(w.peakKb / b.peakKb).toFixed(2)}  (aim ≤ 1.5 each)`);
}

// The slideshow writers and their anchors, run in the page: { ms, bytes, frames }.
async function slideshowWriter(format) {
  const x = globalThis.__ORLUMO_EXPORT__;
  const started = performance.now();
  const source = x.readExportSource(globalThis.__BENCH__);
  const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true }, zoom: true });
  const render = format === 'gif' ? x.renderGif : (await x.loadMp4()).renderMp4;
  const job = render(model, x.loadStepImages(model), { maxDim: format === 'gif' ? 640 : 1920, titles: true });
  let frames = 0;
  job.onProgress = (done) => {
    frames = done;
  };
  const { blob } = await job.promise;
  release();
  return { ms: performance.now() - started, bytes: blob.size, frames };
}

async function slideshowBare(format) {
  const x = globalThis.__ORLUMO_EXPORT__;
  const started = performance.now();
  const source = x.readExportSource(globalThis.__BENCH__);
  const { model, release } = x.orlumoExportGuide({ source, choices: { marks: false } });
  const gif = format === 'gif';
  const fps = gif ? 15 : 30;
  const { frames } = x.slideshowFrames(model, { fps, maxFrames: gif ? 1350 : 18000 });
  const steps = x.picturedSteps(model);
  const { w, h } = x.frameSize(x.frameAspect(model), gif ? 640 : 1920);
  const canvas = x.makeCanvas(w, h);
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  let shown = -1;
  let bitmap = null;
  const draw = async (index) => {
    if (index !== shown) {
      bitmap?.close();
      bitmap = await createImageBitmap(await x.fetchPicture(steps[index].screenshotUrl));
      shown = index;
    }
    const f = Math.min(w / bitmap.width, h / bitmap.height);
    ctx.fillStyle = '#000000';
    ctx.fillRect(0, 0, w, h);
    ctx.drawImage(bitmap, (w - bitmap.width * f) / 2, (h - bitmap.height * f) / 2, bitmap.width * f, bitmap.height * f);
  };
  let size;
  if (gif) {
    const encoder = x.GIFEncoder();
    for (const frame of frames) {
      await draw(frame.stepIndex);
      const { data } = ctx.getImageData(0, 0, w, h);
      const palette = x.quantize(data, 256);
      encoder.writeFrame(x.applyPalette(data, palette), w, h, { palette, delay: 67 });
      await new Promise((r) => setTimeout(r, 0));
    }
    encoder.finish();
    size = encoder.bytesView().length;
  } else {
    const { Muxer, ArrayBufferTarget, H264_CODECS, bitRate, LATENCY_MODE } = await x.loadMp4();
    const settings = { width: w, height: h, bitrate: bitRate(w, h), framerate: 30, latencyMode: LATENCY_MODE };
    let codec = null;
    for (const c of H264_CODECS) if (!codec && (await VideoEncoder.isConfigSupported({ ...settings, codec: c })).supported) codec = c;
    const target = new ArrayBufferTarget();
    const muxer = new Muxer({ target, video: { codec: 'avc', width: w, height: h, frameRate: 30 }, fastStart: 'in-memory' });
    const encoder = new VideoEncoder({ output: (chunk, meta) => muxer.addVideoChunk(chunk, meta), error: (e) => { throw e; } });
    encoder.configure({ ...settings, codec });
    for (let k = 0; k < frames.length; k += 1) {
      await draw(frames[k].stepIndex);
      const vf = new VideoFrame(canvas, { timestamp: Math.round((k * 1e6) / 30), duration: 33333 });
      encoder.encode(vf, { keyFrame: k % 60 === 0 });
      vf.close();
      while (encoder.encodeQueueSize > 8) await new Promise((r) => setTimeout(r, 0));
      if (k % 15 === 0) await new Promise((r) => setTimeout(r, 0));
    }
    await encoder.flush();
    encoder.close();
    muxer.finalize();
    size = target.buffer.byteLength;
  }
  bitmap?.close();
  release();
  return { ms: performance.now() - started, bytes: size, frames: frames.length };
}

for (const format of ['gif', 'mp4'].filter(wanted)) {
  const rows = {};
  for (const kind of ['writer', 'bare']) {
    const runs = [];
    for (let i = 0; i < RUNS; i += 1) runs.push(await once(kind === 'writer' ? slideshowWriter : slideshowBare, format, bytes, SECURE_ORIGIN));
    rows[kind] = { ms: median(runs.map((r) => r.ms)), peakKb: median(runs.map((r) => r.peakKb)), bytes: runs[0].bytes, frames: runs[0].frames };
    console.log(
      `${format.padEnd(8)} ${kind.padEnd(6)} ${rows[kind].ms.toFixed(0).padStart(7)} ms  ` +
        `${(rows[kind].peakKb / 1024).toFixed(0).padStart(5)} MB peak  ${(rows[kind].bytes / 1e6).toFixed(1)} MB, ${rows[kind].frames} frames`,
    );
  }
  console.log(
    `${format.padEnd(8)} ratio  time ${(rows.writer.ms / rows.bare.ms).toFixed(2)}  memory ${(rows.writer.peakKb / rows.bare.peakKb).toFixed(2)}  (aim: time ≤ 1.3, memory ≤ 1.5)`,
  );
}
