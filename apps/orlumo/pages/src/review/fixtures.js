// Steps as the core sends them, for the review's tests.
export function step(seq, over = {}) {
  return {
    index: seq,
    seq,
    click: { x: 10, y: 10 },
    element: { name: `Button ${seq}`, role: 'AXButton' },
    frame: { url: `qxframe://localhost/${String(seq).padStart(32, '0')}`, pixelWidth: 1440, pixelHeight: 900, scale: 1, boxes: [] },
    capturedAtMs: 1000 + seq,
    accessibilityGranted: true,
    action: 'click',
    title: `Click Button ${seq}`,
    description: null,
    nameOverride: null,
    descriptionOverride: null,
    notes: [],
    after: [],
    annotations: [],
    ...over,
  };
}

export function textStep(seq, title, over = {}) {
  return { seq, title, description: null, link: null, notes: [], ...over };
}

export function snapshot(phase, stepCount, over = {}) {
  return {
    state: { phase, stepCount },
    droppedClicks: 0,
    droppedBy: {},
    ignoredClicks: 0,
    folder: phase === 'idle' ? null : '/data/sessions/one',
    bytes: 0,
    endedBecause: null,
    damaged: null,
    unsaved: false,
    removedWhileRecording: 0,
    waitingForMacos: false,
    editing: false,
    recapturing: null,
    adding: false,
    armed: false,
    recaptured: null,
    place: null,
    ...over,
  };
}

// Lets every pending promise callback run.
export const settle = () => new Promise((r) => setTimeout(r, 0));
