// Test-only: presented guides as "presented_guide" answers them.
export function viewStep(seq, over = {}) {
  return {
    index: seq - 1,
    seq,
    frame: { url: `qxlib://localhost/${String(seq).padStart(32, '0')}`, pixelWidth: 1440, pixelHeight: 900, scale: 2, boxes: [] },
    clickX: 50,
    clickY: 50,
    targetRect: null,
    zoomRegion: null,
    zoom: false,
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

export const viewText = (seq, title, over = {}) => ({ seq, title, description: null, link: null, notes: [], ...over });

export function presented(steps = [viewStep(1), viewStep(2)], over = {}) {
  return { library: 'local', id: 'a'.repeat(32), title: 'Send the monthly report', zoomEnabled: true, steps, apps: [], ...over };
}
