// Run as a function body in an isolated script world of the top-level document, with
// `features` (the feature names of the permission asked for, lower case, between blanks). Walks every frame
// element the top document's own origin can see: its tree, open shadow roots and the
// documents of frames it may read. Answers {delegates, foreign}: whether a frame element's
// `allow` attribute names one of `features` (the engine then lets the frame ask in the top
// document's name), and whether a frame shows a document this origin cannot read.
const names = String(features).split(' ').filter(name => name !== '');
let delegates = false;
let foreign = false;
const seen = new Set();

// The engine matches a directive by its start, case-sensitively; matching any case is wider.
function namesFeature(allow) {
  for (const directive of String(allow).toLowerCase().split(';')) {
    const item = directive.trim();
    if (names.some(name => item.startsWith(name))) return true;
  }
  return false;
}

function readable(frame) {
  try {
    const inner = frame.contentDocument;
    // A document reached through a relaxed document.domain is of another origin all the same.
    return inner && inner.defaultView && inner.defaultView.origin === self.origin ? inner : null;
  } catch (error) {
    return null;
  }
}

function visit(root, win) {
  const found = new Set();
  for (const element of root.querySelectorAll('*')) {
    if (element.shadowRoot) visit(element.shadowRoot, null);
    if (element.hasAttribute('allow') && namesFeature(element.getAttribute('allow'))) delegates = true;
    let child = null;
    try { child = element.contentWindow || null; } catch (error) { child = null; }
    if (!child || seen.has(child)) continue;
    seen.add(child);
    found.add(child);
    const inner = readable(element);
    if (inner)
      visit(inner, child);
    else
      foreign = true;
  }
  // A child frame no element accounts for has a container out of sight: it may delegate.
  if (win)
    for (let i = 0; i < win.length; i++)
      if (!seen.has(win[i])) {
        delegates = true;
        foreign = true;
      }
}

visit(document, window);
return { delegates: delegates, foreign: foreign };
