// Bridge world, every frame, document start (bridgeWorldScript in
// WebViewScripts.h says what it does). A name between dollar signs is a
// value the adapter writes in before the script is added.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const relay = handlers && handlers['$HANDLER$'];
  if (!relay) return;
  const isMain = window.top === window;
  const topHasOpener = () => { try { return window.top.opener != null; } catch (e) { return false; } };
  // The top document's URL, or only its origin when this frame may not read more.
  const topAddress = () => {
    if (isMain) return String(location.href);
    const ancestors = location.ancestorOrigins;
    const topOrigin = ancestors && ancestors.length ? String(ancestors[ancestors.length - 1]) : '';
    if (topOrigin !== '' && topOrigin === String(window.origin)) {
      try { return String(window.top.location.href); } catch (e) {}
    }
    return topOrigin;
  };
  const send = (kind, extra) => {
    const report = { kind, frame: { main: isMain, origin: String(window.origin), url: String(location.href) },
                     opener: topHasOpener(), top: topAddress() };
    if (extra) Object.assign(report, extra);
    try { relay.postMessage(report); } catch (e) {}
  };

  // Whether this frame may hand the app a message's body: the main frame, or
  // a frame of the top document's own origin (reading the top's origin throws
  // across origins). The app checks the frame again before it reads a body;
  // this keeps the body of any other frame from leaving the page at all.
  const mayPost = () => {
    if (isMain) return true;
    try {
      const own = String(window.origin);
      return own !== 'null' && String(window.top.origin) === own;
    } catch (e) { return false; }
  };
  // The handler name at the head of a message's text as the page API writes
  // it (["name", body]); undefined for any other text.
  const nameOf = (data) => {
    const head = /^\["((?:[^"\\]|\\.){0,256})"/.exec(data.slice(0, 1040));
    if (!head) return undefined;
    try { return JSON.parse('"' + head[1] + '"'); } catch (e) { return undefined; }
  };

  // A message goes with its handler's name and the length of its text. Its
  // text is left out when this frame may not send one, and when it is longer
  // than the app takes (its UTF-8 is at least as long as its length).
  document.addEventListener('$EVENT$', (event) => {
    const data = event.detail;
    if (typeof data !== 'string') return;
    const name = nameOf(data);
    if (name === undefined) return;
    if (!mayPost()) send('message', { name });
    else if (data.length > $MAX_MESSAGE$) send('tooLarge', { name, length: data.length });
    else send('message', { name, data, length: data.length });
  }, true);

  if (!isMain) send('subframe');

  // The page's window.open and dialog functions say when a call of theirs
  // starts and ends, so the window or dialog it asks for is known to be this
  // frame's. A frame can only claim its own calls.
  // A frame's script can dispatch the event itself, a start without an end
  // included; the call it names is over once this turn of the page is: the
  // engine asks for the window or the dialog before the call returns.
  let callsOpen = 0;
  document.addEventListener('$CALL_EVENT$', (event) => {
    if (event.detail === 'start') {
      if (callsOpen++ === 0) setTimeout(() => { if (callsOpen !== 0) { callsOpen = 0; send('call', { active: false }); } }, 0);
      send('call', { active: true });
    } else if (event.detail === 'end' && callsOpen > 0) {
      if (--callsOpen === 0) send('call', { active: false });
    }
  }, true);

  // Which frame a link or form target names: true for the main frame, false
  // for a subframe, 'window' for a new window, undefined for a frame this page
  // cannot name.
  const baseTarget = () => { const b = document.querySelector('base[target]'); return b ? b.target : ''; };
  const targetIsMain = (raw) => {
    const name = String(raw || '').trim();
    const t = name.toLowerCase();
    if (t === '' || t === '_self') return isMain;
    if (t === '_top') return true;
    if (t === '_parent') { try { return window.parent === window.top; } catch (e) { return undefined; } }
    if (t === '_blank') return 'window';
    for (const f of document.querySelectorAll('iframe, frame')) if (f.name === name) return false;
    return undefined;
  };
  // A hint stands only for the navigation its event starts: when the event
  // turns out cancelled, it is withdrawn. A script's click or submit has
  // ended, default action included, by the time the script's microtasks
  // run; the user's is looked at again once its task is over, and then the
  // hint's time starts: however long the page's handlers took, its
  // navigation comes after them.
  const hint = (event, url, main, form) => {
    if (main === undefined) return;
    const user = form ? false : event.isTrusted === true;
    if (main === 'window') send('navigation', { url, targetMain: false, window: true, form, user });
    else send('navigation', { url, targetMain: main, form, user });
    let withdrawn = false;
    const check = () => {
      if (withdrawn || !event.defaultPrevented) return;
      withdrawn = true;
      send('withdraw', { url });
    };
    queueMicrotask(check);
    setTimeout(() => {
      check();
      if (!withdrawn) send('settled', { url });
    }, 0);
  };

  window.addEventListener('click', (event) => {
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [event.target];
    const link = path.find((n) => n instanceof HTMLAnchorElement || n instanceof HTMLAreaElement);
    if (!link || typeof link.href !== 'string' || link.href === '' || link.hasAttribute('download')) return;
    hint(event, link.href, targetIsMain(link.target || baseTarget()), false);
  }, true);

  const formGetter = (name) => Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, name).get;
  const formAction = formGetter('action'), formTarget = formGetter('target');
  window.addEventListener('submit', (event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    const submitter = event.submitter;
    let action = formAction.call(form);
    let target = formTarget.call(form) || baseTarget();
    if (submitter && submitter.hasAttribute('formaction')) action = submitter.formAction;
    if (submitter && submitter.hasAttribute('formtarget')) target = submitter.formTarget;
    hint(event, String(action), targetIsMain(target), true);
  }, true);

  // The keyboard stays where the user puts it. Once the user has pressed or
  // typed in a frame of another origin than the top document's, the engine
  // lets that frame's script take the keyboard whenever it likes; the page
  // world's guard refuses focus(), and this catches every other way. Such a
  // frame has the keyboard rightly after the user's press in it, after the
  // engine's own move (a click, a Tab), or when its parent's page, of the top
  // document's origin, gave it the keyboard in answer to the user's press
  // there. Otherwise it hands the keyboard to its parent, and the parent puts
  // it back on the element the script took it from.
  // The engine makes its own moves by dispatching the focus event itself,
  // with no script of any frame running: a microtask queued by the event's
  // first listener runs while the event is still being dispatched. A move
  // made by a script (this frame's, its parent's) dispatches it within that
  // script, whose microtasks run once it has returned, the dispatch over.
  const foreign = !isMain && !mayPost();
  let userPutHere = !foreign || document.hasFocus();
  const onNothing = () => {
    const element = document.activeElement;
    return !element || element === document.body || element === document.documentElement;
  };
  const isFrame = (element) => element instanceof HTMLIFrameElement || element instanceof HTMLFrameElement ||
                               element instanceof HTMLObjectElement || element instanceof HTMLEmbedElement;
  // The element that lost the keyboard in the step under way (the engine's
  // own step is over, and a script's too, once the microtasks run), and the
  // one a script took it from for a frame of this document, for a second.
  let lastBlurred = null, takenFrom = null, takenAt = -Infinity;
  // The latest press of the user's here that may ask for a frame: a
  // pointer button or a touch anywhere but on text the user types in, or
  // Return, Enter or Space that acts (below). A press into such text, or
  // typing there, is none: it puts the keyboard where the user wants it,
  // and no press before it gives it away any more. In a document of the top
  // document's origin, the frame element its page is giving the keyboard to
  // in the script under way (the page's world tells of the element's focus()
  // and contentWindow), and the one it gave the keyboard to in answer to a
  // press, until that frame asks; and the one it passes the keyboard on to
  // from a frame of that one's origin, in the script under way.
  let lastPress = -Infinity, pageGiving = null, gave = null, passing = null;
  // The origin of each frame of this document, as the engine names the
  // sender of the frame's port (below).
  const originOf = new WeakMap();
  // Whether giving the frame `element` the keyboard passes it on from
  // another frame of this document, of the same origin, that has it: as a
  // card form split into frames of its provider moves on from a full field
  // by the site's script. That frame's bridge world keeps it only when the
  // user put it where it comes from.
  const passesOn = (element) => {
    const holder = document.activeElement;
    if (!isFrame(holder) || holder === element || !document.hasFocus()) return false;
    // A frame that has come to this document's origin since its port came
    // sends no other.
    try { if (holder.contentDocument !== null) return false; } catch (e) {}
    const from = originOf.get(holder.contentWindow);
    return from !== undefined && from !== 'null' && from === originOf.get(element.contentWindow);
  };
  // In a frame of another origin, the question to its parent under way.
  let asking = 0, asked = 0, port = null;
  const pressed = (event) => {
    if (!event.isTrusted) return;
    userPutHere = true;
    asking = 0;
    takenFrom = null;
    // A press on a label is one on its control.
    const path = event.composedPath();
    const target = path.length ? path[0] : event.target;
    const label = target instanceof Element ? target.closest('label') : null;
    const into = (label && label.control) || target;
    lastPress = entersText(into, false) ? -Infinity : performance.now();
  };
  for (const type of ['pointerdown', 'mousedown', 'touchstart']) window.addEventListener(type, pressed, true);
  window.addEventListener('keydown', (event) => {
    if (!event.isTrusted || event.repeat || (event.key.length !== 1 && event.key !== 'Enter')) return;
    const enter = event.key === 'Enter';
    if (!typesInto(enter)) {
      if (enter || event.key === ' ') lastPress = performance.now();
    } else {
      lastPress = -Infinity;
    }
  }, true);
  // A press that ends with the keyboard in text of this document the user
  // types in (a button whose handler puts the caret in a field) gives no
  // frame the keyboard after it.
  window.addEventListener('focusin', (event) => {
    if (event.isTrusted && typesInto(false)) lastPress = -Infinity;
  }, true);
  window.addEventListener('focusout', (event) => {
    if (!event.isTrusted) return;
    const path = event.composedPath();
    lastBlurred = path.length ? path[0] : event.target;
    queueMicrotask(() => { lastBlurred = null; });
  }, true);
  if (!foreign) {
    document.addEventListener('$FRAME_FOCUS_EVENT$', (event) => {
      const element = event.target;
      if (!isFrame(element) || element.ownerDocument !== document) return;
      event.stopImmediatePropagation();
      // The page's focus() of a frame of another origin with no press of the
      // user's behind it is refused before it reaches the engine (the page's
      // world asks, by a cancelable event): taken back after the move, it
      // would send the keys typed in between to that frame.
      if (event.cancelable && performance.now() - lastPress > $PRESS_ANSWER_MS$) {
        let other = true;
        try { other = element.contentDocument === null; } catch (e) {}
        if (other && !passesOn(element)) {
          event.preventDefault();
          return;
        }
        if (other) {
          passing = element;
          queueMicrotask(() => { if (passing === element) passing = null; });
        }
      }
      pageGiving = element;
      queueMicrotask(() => { if (pageGiving === element) pageGiving = null; });
    }, true);
  }
  // The keyboard leaving this frame, where the user put it, in the call
  // under way: the bridge world of a frame of this origin it goes to keeps
  // it there (below). Read through this frame's window by the bridge
  // worlds of frames of its origin; no page sees it.
  let leaving = false;
  Object.defineProperty(window, 'tarnwickKeyboardLeaving', { get: () => leaving });
  // Whether the keyboard comes, in the call under way, from another frame
  // of this frame's origin where the user put it.
  const fromOwnOrigin = () => {
    const queue = [window.top];
    for (let seen = 0; seen < queue.length && seen < 64; ++seen) {
      const each = queue[seen];
      let children = 0;
      try { children = each.length; } catch (e) {}
      for (let i = 0; i < children && queue.length < 64; ++i) {
        try { queue.push(each[i]); } catch (e) { break; }
      }
      if (each === window || each === window.top) continue;
      try { if (each.tarnwickKeyboardLeaving === true) return true; } catch (e) {}
    }
    return false;
  };
  window.addEventListener('blur', (event) => {
    if (!event.isTrusted || event.target !== window) return;
    if (foreign && userPutHere) {
      leaving = true;
      queueMicrotask(() => { leaving = false; });
    }
    if (pageGiving && performance.now() - lastPress <= $PRESS_ANSWER_MS$) {
      // This page's own script gives one of its frames the keyboard in
      // answer to the user's press: the frame keeps it when it asks.
      gave = { frame: pageGiving, at: performance.now() };
      takenFrom = null;
    } else if (pageGiving && pageGiving === passing) {
      // Passed on between frames of one origin: the frame it goes to judges.
      takenFrom = null;
    } else if (isFrame(document.activeElement)) {
      // The keyboard went from an element here into a frame of this
      // document: it comes back to that element if the frame hands it back
      // soon. A frame of another origin that a script gave it (its own, or
      // this page's without a press) has it taken back here at once, once
      // that script has run, without waiting for the frame to ask.
      const into = document.activeElement;
      takenFrom = lastBlurred;
      takenAt = performance.now();
      queueMicrotask(() => {
        if (event.eventPhase !== Event.NONE || document.activeElement !== into || !document.hasFocus()) return;
        try { if (into.contentDocument !== null) return; } catch (e) {}
        const back = takenFrom;
        takenFrom = null;
        if (back && back.isConnected) back.focus({ preventScroll: true });
        else window.focus();
      });
    }
    // Gone to another frame (while the window only loses the keyboard, the
    // element here keeps it).
    if (foreign && onNothing()) userPutHere = false;
  }, true);

  // A frame of another origin whose parent is of the top document's origin
  // asks the parent, on a port between their two bridge worlds that no page
  // can reach, whether the parent's page gave it the keyboard. The port goes
  // to the parent as the frame's document starts, before any script of its
  // page; the parent's bridge world, whose listener is the first, keeps the
  // message from its page.
  const ancestors = location.ancestorOrigins;
  const parentOrigin = ancestors && ancestors.length ? String(ancestors[0]) : 'null';
  const handBack = () => {
    if (userPutHere || !document.hasFocus()) return;
    window.parent.focus();
    if (document.hasFocus()) userPutHere = true;
  };
  if (foreign && parentOrigin !== 'null' && parentOrigin === String(ancestors[ancestors.length - 1])) {
    const channel = new MessageChannel();
    port = channel.port1;
    port.onmessage = (message) => {
      const answer = message.data;
      if (!asking || !answer || answer.answer !== asking) return;
      asking = 0;
      if (answer.yours === true && document.hasFocus()) userPutHere = true;
      else handBack();
    };
    try { window.parent.postMessage({ '$KEYBOARD_PORT_KEY$': true }, parentOrigin, [channel.port2]); } catch (e) {}
  }
  // The parent's side: a frame's port, whose each question is answered yes
  // once for each time this page gave that frame the keyboard.
  window.addEventListener('message', (event) => {
    const data = event.data;
    const source = event.source;
    if (!data || typeof data !== 'object' || data['$KEYBOARD_PORT_KEY$'] !== true || event.ports.length !== 1 ||
        !source || source === window || source.parent !== window)
      return;
    event.stopImmediatePropagation();
    originOf.set(source, String(event.origin));
    const asker = event.ports[0];
    asker.onmessage = (message) => {
      const question = message.data;
      if (!question || typeof question.ask !== 'number') return;
      const yours = !foreign && gave !== null && gave.frame.contentWindow === source &&
                    performance.now() - gave.at <= $PRESS_ANSWER_MS$;
      if (yours) gave = null;
      asker.postMessage({ answer: question.ask, yours });
    };
  }, true);

  window.addEventListener('focus', (event) => {
    if (!event.isTrusted || event.target !== window) return;
    const back = performance.now() - takenAt <= 1000 ? takenFrom : null;
    takenFrom = null;
    if (back && back.isConnected && onNothing()) back.focus({ preventScroll: true });
    if (userPutHere || asking) return;
    // Passed on from a frame of this origin that had it by the user, by
    // that origin's script or the site's: it stays.
    if (foreign && fromOwnOrigin()) {
      userPutHere = true;
      return;
    }
    queueMicrotask(() => {
      if (userPutHere || asking || !document.hasFocus()) return;
      if (event.eventPhase !== Event.NONE) {
        userPutHere = true;
        return;
      }
      if (!port) {
        handBack();
        return;
      }
      // Until the answer, a key that reaches this frame is kept from its
      // page; without one, the keyboard goes back after a second.
      const question = ++asked;
      asking = question;
      port.postMessage({ ask: question });
      setTimeout(() => {
        if (asking !== question) return;
        asking = 0;
        handBack();
      }, 1000);
    });
  }, true);

  // Return, Enter and Space press what has the focus, but type into text:
  // the app counts such a key as a press that acts on this word alone. It is
  // taken as the key reaches the page, first of every listener, so nothing
  // the page's handlers then do to the focus or the field changes it. A
  // field of one line takes Return as its form's submission, which acts.
  // An input of a type not listed here is a field of text (an unknown type
  // is one); so is an element the page makes a text box of by its role (a
  // text box of several lines takes Return as text too); within a closed
  // shadow tree the focus is seen by whether the selection is editable. A key
  // in a frame where the keyboard is not rightly (above) is no press at all.
  const pressedInputs = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range',
                                 'reset', 'submit']);
  const textRoles = new Set(['textbox', 'searchbox', 'combobox']);
  const focused = () => {
    let element = document.activeElement;
    while (element && element.shadowRoot && element.shadowRoot.activeElement)
      element = element.shadowRoot.activeElement;
    return element;
  };
  // Whether `element` is text the user types in (Return too, when `enter`);
  // undefined when it does not say.
  const entersText = (element, enter) => {
    if (element instanceof HTMLInputElement) return !pressedInputs.has(element.type) && !enter;
    if (element instanceof HTMLTextAreaElement || (element && element.isContentEditable)) return true;
    if (element instanceof Element) {
      const roles = String(element.getAttribute('role') || '').toLowerCase().split(/\s+/);
      if (roles.some((role) => textRoles.has(role)))
        return !enter || (roles.includes('textbox') && element.getAttribute('aria-multiline') === 'true');
    }
    return undefined;
  };
  const typesInto = (enter) => {
    const says = entersText(focused(), enter);
    if (says !== undefined) return says;
    try { return document.queryCommandEnabled('insertText'); } catch (e) { return false; }
  };
  // The engine sends keys where it last heard the keyboard went, a word
  // that lags the hand-back: a key that reaches a frame of another origin
  // where the keyboard is not rightly is no key of that frame, and nothing
  // of its page sees it.
  const keyboardIsHere = () => !foreign || (userPutHere && document.hasFocus());
  window.addEventListener('keydown', (event) => {
    if (!event.isTrusted) return;
    const here = keyboardIsHere();
    if (!event.repeat && (event.key === ' ' || event.key === 'Enter'))
      send('key', { acts: !typesInto(event.key === 'Enter'), own: here });
    if (here) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  }, true);
  for (const type of ['keypress', 'keyup']) {
    window.addEventListener(type, (event) => {
      if (!event.isTrusted || keyboardIsHere()) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    }, true);
  }

  const lists = [document.getElementsByTagName('iframe'), document.getElementsByTagName('frame')];
  const reported = new WeakMap();
  const scan = () => {
    for (const list of lists) {
      for (let i = 0; i < list.length; ++i) {
        const element = list[i];
        const url = element.hasAttribute('srcdoc') ? 'about:srcdoc' : (element.src || 'about:blank');
        if (reported.get(element) === url) continue;
        reported.set(element, url);
        send('frameElement', { url });
      }
    }
  };
  new MutationObserver(scan).observe(document, { childList: true, subtree: true, attributes: true,
                                                 attributeFilter: ['src', 'srcdoc'] });
})();
