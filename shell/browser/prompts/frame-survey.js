// Run as a function body in an isolated script world of the top-level document, with
// `features` (the feature names of the permission asked for, lower case, between blanks).
// Walks every frame element the top document's own origin can see: its tree, open shadow
// roots and the documents of frames it may read. Answers {delegates, foreign, origin}:
// whether a frame element delegates one of `features` (the engine then lets the frame ask in
// the top document's name), whether a frame shows a document this origin cannot read, and
// the document's own security origin ("null" when sandboxed, whatever its address), and how
// many frames of another origin the elements it saw in (open) shadow roots hold.
const names = String(features).split(' ').filter(name => name !== '');
let delegates = false;
let foreign = false;
let foreignFramesInShadowRoots = 0;
const seen = new Set();

// The engine matches a directive by its start, case-sensitively; matching any case is wider.
function namesFeature(allow) {
  for (const directive of String(allow).toLowerCase().split(';')) {
    const item = directive.trim();
    if (names.some(name => item.startsWith(name))) return true;
  }
  return false;
}

// Elements that hold a frame, and what an older attribute of theirs may delegate.
const CONTAINERS = new Set(['iframe', 'frame', 'object', 'embed', 'fencedframe']);
const LEGACY = { allowusermedia: ['camera', 'microphone'] };

function delegatesAny(element) {
  if (element.hasAttribute('allow') && namesFeature(element.getAttribute('allow'))) return true;
  for (const attribute of Object.keys(LEGACY))
    if (element.hasAttribute(attribute) && LEGACY[attribute].some(name => names.includes(name))) return true;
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

function visit(root, win, inShadowTree) {
  for (const element of root.querySelectorAll('*')) {
    if (element.shadowRoot) visit(element.shadowRoot, null, true);
    if (!CONTAINERS.has(element.localName)) continue;
    if (delegatesAny(element)) delegates = true;
    let child = null;
    try { child = element.contentWindow || null; } catch (error) { child = null; }
    if (!child || seen.has(child)) continue;
    seen.add(child);
    const inner = readable(element);
    if (inner) {
      visit(inner, child, false);
    } else {
      foreign = true;
      if (inShadowTree) ++foreignFramesInShadowRoots;
    }
  }
  // A child frame no element accounts for has a container out of sight: it may delegate.
  if (win)
    for (let i = 0; i < win.length; i++)
      if (!seen.has(win[i])) {
        delegates = true;
        foreign = true;
      }
}

visit(document, window, false);
return { delegates: delegates, foreign: foreign, origin: String(self.origin), foreignFramesInShadowRoots: foreignFramesInShadowRoots };
