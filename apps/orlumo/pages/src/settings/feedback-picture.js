// A picture for the feedback form: a type the contract lists, read as base64; one larger than
// the contract's limit is drawn again with its longer side at most 2560 pixels and encoded as
// JPEG at falling qualities until it fits. Refusals are the core's codes.
import contract from '../../../../../contracts/feedback.json';

export const MAX_SIDE = 2560;
export const QUALITIES = [0.85, 0.7, 0.55];

// The drawn size: the longer side at most `max`, never enlarged.
export function fittedSize(width, height, max = MAX_SIDE) {
  const longer = Math.max(width, height);
  if (longer <= max) return { width, height };
  const scale = max / longer;
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

// The chosen file's name with its last extension made ".jpg"; "screenshot" when it has none.
export function jpegName(name) {
  const base = name || 'screenshot';
  const dot = base.lastIndexOf('.');
  return `${dot > 0 ? base.slice(0, dot) : base}.jpg`;
}

// The browser's drawing: decode a file, draw it at a size, encode the drawing as JPEG.
export const browserDrawing = {
  async decode(file) {
    return createImageBitmap(file);
  },
  async encode(picture, { width, height }, quality) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.getContext('2d').drawImage(picture, 0, 0, width, height);
    return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));
  },
};

export function readBase64(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

async function redrawn(file, maxBytes, drawing) {
  let picture;
  try {
    picture = await drawing.decode(file);
  } catch {
    return null;
  }
  try {
    const size = fittedSize(picture.width, picture.height);
    for (const quality of QUALITIES) {
      const jpeg = await drawing.encode(picture, size, quality);
      if (jpeg && jpeg.size <= maxBytes) return jpeg;
    }
    return null;
  } finally {
    picture.close?.();
  }
}

// {name, type, data, size} of the file as it will be sent; throws the refusal's code.
export async function prepareAttachment(file, { drawing = browserDrawing, read = readBase64, limits = contract.attachment } = {}) {
  if (!limits.types.includes(file.type)) throw 'attachmentType';
  let sent = file;
  let name = file.name;
  let type = file.type;
  if (file.size > limits.maxBytes) {
    sent = await redrawn(file, limits.maxBytes, drawing);
    if (!sent) throw 'attachmentSize';
    name = jpegName(file.name);
    type = 'image/jpeg';
  }
  let data;
  try {
    data = await read(sent);
  } catch {
    throw 'attachmentNotImage';
  }
  return { name, type, data, size: sent.size };
}
