// The shadow root's style sheets: the page's styles, the same hover rules for elements the
// native pointer follower marks, and the small sheet of marks.

// The top-level blocks of a style sheet: { prelude, body }.
function blocksOf(css) {
  const blocks = [];
  let at = 0;
  while (at < css.length) {
    const open = css.indexOf('{', at);
    if (open < 0) break;
    let depth = 1;
    let end = open + 1;
    for (; end < css.length && depth > 0; end++) {
      if (css[end] === '{') depth += 1;
      else if (css[end] === '}') depth -= 1;
    }
    blocks.push({ prelude: css.slice(at, open).trim(), body: css.slice(open + 1, end - 1) });
    at = end;
  }
  return blocks;
}

// Every rule of `css` that names :hover, for elements carrying the `mark` attribute instead;
// inside @media and @supports too.
export function hoverTwin(css, mark) {
  const out = [];
  for (const { prelude, body } of blocksOf(css.replace(/\/\*[\s\S]*?\*\//g, ''))) {
    if (prelude.startsWith('@media') || prelude.startsWith('@supports')) {
      const inner = hoverTwin(body, mark);
      if (inner) out.push(`${prelude}{${inner}}`);
    } else if (!prelude.startsWith('@') && prelude.includes(':hover')) {
      out.push(`${prelude.replaceAll(':hover', `[${mark}]`)}{${body}}`);
    }
  }
  return out.join('\n');
}

// Constructed sheets where the webview has them (the policy admits no style element); style
// elements elsewhere.
export function adoptSheets(shadow, texts) {
  const Sheet = shadow.ownerDocument?.defaultView?.CSSStyleSheet;
  if ('adoptedStyleSheets' in shadow && typeof Sheet === 'function' && 'replaceSync' in Sheet.prototype) {
    shadow.adoptedStyleSheets = texts.map((text) => {
      const sheet = new Sheet();
      sheet.replaceSync(text);
      return sheet;
    });
    return;
  }
  for (const text of texts) {
    const style = shadow.ownerDocument.createElement('style');
    style.textContent = text;
    shadow.append(style);
  }
}
