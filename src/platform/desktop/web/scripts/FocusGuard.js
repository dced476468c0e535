// Page world, every frame, document start, before any page script: in a
// frame of another origin than the top document's, focus(), window.focus()
// and every other call that gives an element the keyboard do no such thing
// while the keyboard is in another frame, of another origin than this one's,
// and no press of the user's is under way in this one (where the engine
// itself gives an element the keyboard within such a call, the document is
// inert for the call). Such a call would take the keyboard from where the
// user put it; refused here, it never reaches the engine, which routes the
// next keys by its own word on where the keyboard is and would send them to
// this frame until the hand-back of the bridge world had reached it too:
// they would be lost. In a document of the top document's origin (the
// site's), a frame element's focus() and contentWindow tell the bridge world
// that the page is giving that frame the keyboard, so that a gift of the
// site's in answer to the user's press is not taken back, and a focus() of a
// frame of another origin with no press behind it is refused. A name between
// dollar signs is a value the adapter writes in before the script is added.
(() => {
  let foreign = false;
  try { foreign = window.top !== window && String(window.top.origin) !== String(window.origin); } catch (e) { foreign = true; }
  const doc = document, apply = Reflect.apply, define = Object.defineProperty, describe = Object.getOwnPropertyDescriptor;
  if (!foreign) {
    // The site's own page: giving a frame the keyboard, by the frame
    // element's focus() or its window's, is told to the bridge world first,
    // on the element; what the calls do and return is as before.
    const dispatch = EventTarget.prototype.dispatchEvent, Custom = CustomEvent;
    const kinds = [window.HTMLIFrameElement, window.HTMLFrameElement, window.HTMLObjectElement, window.HTMLEmbedElement];
    const isFrame = (element) => {
      for (const kind of kinds) if (typeof kind === 'function' && element instanceof kind) return true;
      return false;
    };
    // Told by a cancelable event, the bridge world refuses a focus() that
    // would give a frame of another origin the keyboard with no press of the
    // user's behind it (false).
    const tell = (element, cancelable) => {
      try { return apply(dispatch, element, [new Custom('$FRAME_FOCUS_EVENT$', { cancelable })]); } catch (e) { return true; }
    };
    const focus = describe(HTMLElement.prototype, 'focus');
    if (focus && typeof focus.value === 'function') {
      const original = focus.value;
      const told = { focus(...args) {
        if (isFrame(this) && !tell(this, true)) return;
        return apply(original, this, args);
      } }.focus;
      try { define(HTMLElement.prototype, 'focus', { value: told, writable: focus.writable, enumerable: focus.enumerable,
                                                     configurable: focus.configurable }); } catch (e) {}
    }
    for (const kind of [window.HTMLIFrameElement, window.HTMLFrameElement, window.HTMLObjectElement]) {
      const own = typeof kind === 'function' && describe(kind.prototype, 'contentWindow');
      if (!own || typeof own.get !== 'function') continue;
      const get = own.get;
      const told = describe({ get contentWindow() { tell(this, false); return apply(get, this, []); } }, 'contentWindow').get;
      try { define(kind.prototype, 'contentWindow', { get: told, set: own.set, enumerable: own.enumerable,
                                                      configurable: own.configurable }); } catch (e) {}
    }
    return;
  }
  const hasFocus = Document.prototype.hasFocus, listen = EventTarget.prototype.addEventListener, later = setTimeout;
  let pressing = false;
  const isTrusted = (event) => { try { return event.isTrusted === true; } catch (e) { return false; } };
  const press = (event) => { if (isTrusted(event)) pressing = true; };
  // A press is under way from its button or touch going down until its
  // click is over, or until the keyboard leaves this frame.
  const release = (event) => {
    if (isTrusted(event) && (event.type !== 'blur' || event.target === window))
      apply(later, window, [() => { pressing = false; }, 0]);
  };
  for (const type of ['pointerdown', 'mousedown', 'touchstart']) apply(listen, window, [type, press, true]);
  for (const type of ['pointerup', 'mouseup', 'click', 'pointercancel', 'touchend', 'touchcancel', 'blur'])
    apply(listen, window, [type, release, true]);
  // Whether the keyboard is in the document of another frame of this
  // frame's own origin (in that document itself, not a frame of it): it may
  // pass from there to here, as a card form split into frames of its
  // provider moves it on from a full field. Read through what no page can
  // change (the frames' windows and documents, the original hasFocus and
  // activeElement); a frame of another origin throws and is passed by. The
  // bridge world then keeps the keyboard here only when that frame had it
  // by the user.
  const activeElement = describe(Document.prototype, 'activeElement').get;
  const localName = describe(Element.prototype, 'localName').get;
  const frameNames = new Set(['iframe', 'frame', 'object', 'embed']);
  // This frame's ancestors of another origin (the top's is, here), passed by
  // unasked.
  const othersAbove = new Set([window.top]);
  try {
    const own = String(window.origin), origins = location.ancestorOrigins;
    let above = window;
    for (let i = 0; i < origins.length && above !== window.top; ++i) {
      above = above.parent;
      if (String(origins[i]) !== own) othersAbove.add(above);
    }
  } catch (e) {}
  const ownOriginHasIt = () => {
    const queue = [window.top];
    for (let seen = 0; seen < queue.length && seen < 64; ++seen) {
      const each = queue[seen];
      let children = 0;
      try { children = each.length; } catch (e) {}
      for (let i = 0; i < children && queue.length < 64; ++i) {
        try { queue.push(each[i]); } catch (e) { break; }
      }
      if (each === window || othersAbove.has(each)) continue;
      let other = null;
      try { other = each.document; } catch (e) { continue; }
      try {
        if (!other || !apply(hasFocus, other, [])) continue;
        const active = apply(activeElement, other, []);
        if (!active || !frameNames.has(apply(localName, active, []))) return true;
      } catch (e) {}
    }
    return false;
  };
  const mayTake = () => pressing || apply(hasFocus, doc, []) || ownOriginHasIt();
  // Runs `call` with the document of `target` (a node; this document for
  // anything else) inert, so that what it does gives no element there the
  // keyboard (nothing inert takes it) and does the rest.
  const setAttribute = Element.prototype.setAttribute, removeAttribute = Element.prototype.removeAttribute;
  const hasAttribute = Element.prototype.hasAttribute;
  const documentElement = describe(Document.prototype, 'documentElement').get;
  const ownerDocument = describe(Node.prototype, 'ownerDocument').get;
  const withoutFocus = (target, call) => {
    let root = null;
    try { root = apply(documentElement, apply(ownerDocument, target, []) || target, []); } catch (e) {}
    if (!root) try { root = apply(documentElement, doc, []); } catch (e) {}
    if (!root || apply(hasAttribute, root, ['inert'])) return call();
    apply(setAttribute, root, ['inert', '']);
    try { return call(); } finally { apply(removeAttribute, root, ['inert']); }
  };
  const stilled = function (original, ...args) { return withoutFocus(this, () => apply(original, this, args)); };
  // A call refused does nothing, or what `instead` does in its place
  // (given the original, then the call's arguments).
  const guard = (target, name, instead) => {
    const own = target && describe(target, name);
    if (!own || typeof own.value !== 'function') return;
    const original = own.value;
    const guarded = { [name](...args) {
      if (mayTake()) return apply(original, this, args);
      if (instead) return apply(instead, this, [original, ...args]);
    } }[name];
    try { define(target, name, { value: guarded, writable: own.writable, enumerable: own.enumerable,
                                 configurable: own.configurable }); } catch (e) {}
  };
  const kinds = (names) => names.map((name) => window[name]).filter((kind) => typeof kind === 'function');
  for (const kind of kinds(['HTMLElement', 'SVGElement', 'MathMLElement'])) guard(kind.prototype, 'focus');
  guard(window, 'focus');
  // The other calls that give an element the keyboard do the rest of what
  // they do: a dialog shown opens without its control taking the keyboard;
  // a check of a form or a field that would tell the user and take them to
  // the first field found wanting only checks, and a form's submission by
  // script goes when nothing is wanting; select() selects nothing.
  for (const kind of kinds(['HTMLDialogElement'])) {
    const openWithout = function () { if (!this.open) apply(setAttribute, this, ['open', '']); };
    guard(kind.prototype, 'showModal', openWithout);
    guard(kind.prototype, 'show', openWithout);
    // Closing gives the keyboard back to the element that had it before
    // the dialog was shown.
    guard(kind.prototype, 'close', stilled);
    guard(kind.prototype, 'requestClose', stilled);
  }
  // A popover shown puts the keyboard on its field with autofocus, and one
  // hidden gives it back to the element that had it before.
  for (const name of ['showPopover', 'hidePopover', 'togglePopover']) guard(HTMLElement.prototype, name, stilled);
  // A script's click (click(), or a click event it dispatches) does what a
  // click does, but what it would give the keyboard (the control of a
  // label, a form's first field found wanting as its submit button is
  // clicked, a popover or a dialog its button shows) gets none.
  guard(HTMLElement.prototype, 'click', stilled);
  const dispatchEvent = describe(EventTarget.prototype, 'dispatchEvent');
  const eventType = describe(Event.prototype, 'type').get;
  if (dispatchEvent && typeof dispatchEvent.value === 'function') {
    const original = dispatchEvent.value;
    const guarded = { dispatchEvent(...args) {
      let click = false;
      try { click = apply(eventType, args[0], []) === 'click'; } catch (e) {}
      if (!click || mayTake()) return apply(original, this, args);
      return withoutFocus(this, () => apply(original, this, args));
    } }.dispatchEvent;
    try { define(EventTarget.prototype, 'dispatchEvent', { value: guarded, writable: dispatchEvent.writable,
                                                           enumerable: dispatchEvent.enumerable,
                                                           configurable: dispatchEvent.configurable }); } catch (e) {}
  }
  for (const kind of kinds(['HTMLFormElement', 'HTMLInputElement', 'HTMLSelectElement', 'HTMLTextAreaElement',
                            'HTMLButtonElement', 'HTMLFieldSetElement', 'HTMLObjectElement', 'HTMLOutputElement',
                            'ElementInternals'])) {
    const check = describe(kind.prototype, 'checkValidity');
    if (check && typeof check.value === 'function')
      guard(kind.prototype, 'reportValidity', function () { return apply(check.value, this, []); });
  }
  for (const kind of kinds(['HTMLFormElement'])) {
    const check = describe(kind.prototype, 'checkValidity');
    const noValidate = describe(kind.prototype, 'noValidate');
    if (check && noValidate)
      guard(kind.prototype, 'requestSubmit', function (original, ...args) {
        if (apply(noValidate.get, this, []) || apply(check.value, this, [])) return apply(original, this, args);
      });
  }
  for (const kind of kinds(['HTMLInputElement', 'HTMLTextAreaElement'])) guard(kind.prototype, 'select');
  // A script's click on a label gives its control the keyboard once the
  // click is over: refused, the control gets the click alone. What it uses
  // is taken now, before the page can change it.
  const click = HTMLElement.prototype.click, composedPath = Event.prototype.composedPath;
  const preventDefault = Event.prototype.preventDefault;
  const labelControl = window.HTMLLabelElement && describe(HTMLLabelElement.prototype, 'control');
  // The control of `node` when it is a label; undefined when it is not one.
  const controlOf = (node) => { try { return apply(labelControl.get, node, []); } catch (e) { return undefined; } };
  if (labelControl && typeof labelControl.get === 'function') {
    apply(listen, window, ['click', (event) => {
      if (isTrusted(event) || mayTake()) return;
      const path = apply(composedPath, event, []);
      for (let i = 0; i < path.length; ++i) {
        const control = controlOf(path[i]);
        if (control === undefined) continue;
        for (let j = 0; j < path.length; ++j) if (path[j] === control) return;
        if (!control) return;
        apply(preventDefault, event, []);
        apply(click, control, []);
        return;
      }
    }, true]);
  }
})();
