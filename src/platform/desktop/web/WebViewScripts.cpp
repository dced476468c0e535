#include "platform/desktop/web/WebViewScripts.h"

#include "platform/values/BoundedJson.h"

namespace twk::platform::desktop {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Bridge world, every frame, document start.
constexpr const char* kBridgeWorldSource = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const relay = handlers && handlers['@HANDLER@'];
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
  document.addEventListener('@EVENT@', (event) => {
    const data = event.detail;
    if (typeof data !== 'string') return;
    const name = nameOf(data);
    if (name === undefined) return;
    if (!mayPost()) send('message', { name });
    else if (data.length > @MAX_MESSAGE@) send('tooLarge', { name, length: data.length });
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
  document.addEventListener('@CALL_EVENT@', (event) => {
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
  // The latest press of the user's here; in a document of the top
  // document's origin, the frame element its page is giving the keyboard to
  // in the script under way (the page's world tells of the element's focus()
  // and contentWindow), and the one it gave the keyboard to in answer to a
  // press, until that frame asks.
  let lastPress = -Infinity, pageGiving = null, gave = null;
  // In a frame of another origin, the question to its parent under way.
  let asking = 0, asked = 0, port = null;
  const pressed = (event) => {
    if (!event.isTrusted) return;
    userPutHere = true;
    asking = 0;
    takenFrom = null;
    lastPress = performance.now();
  };
  for (const type of ['pointerdown', 'mousedown', 'touchstart']) window.addEventListener(type, pressed, true);
  window.addEventListener('keydown', (event) => {
    if (event.isTrusted && !event.repeat) lastPress = performance.now();
  }, true);
  window.addEventListener('focusout', (event) => {
    if (!event.isTrusted) return;
    const path = event.composedPath();
    lastBlurred = path.length ? path[0] : event.target;
    queueMicrotask(() => { lastBlurred = null; });
  }, true);
  if (!foreign) {
    document.addEventListener('@FRAME_FOCUS_EVENT@', (event) => {
      const element = event.target;
      if (!isFrame(element) || element.ownerDocument !== document) return;
      event.stopImmediatePropagation();
      pageGiving = element;
      queueMicrotask(() => { if (pageGiving === element) pageGiving = null; });
    }, true);
  }
  window.addEventListener('blur', (event) => {
    if (!event.isTrusted || event.target !== window) return;
    if (pageGiving && performance.now() - lastPress <= @PRESS_ANSWER_MS@) {
      // This page's own script gives one of its frames the keyboard in
      // answer to the user's press: the frame keeps it when it asks.
      gave = { frame: pageGiving, at: performance.now() };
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
    try { window.parent.postMessage({ '@KEYBOARD_PORT_KEY@': true }, parentOrigin, [channel.port2]); } catch (e) {}
  }
  // The parent's side: a frame's port, whose each question is answered yes
  // once for each time this page gave that frame the keyboard.
  window.addEventListener('message', (event) => {
    const data = event.data;
    const source = event.source;
    if (!data || typeof data !== 'object' || data['@KEYBOARD_PORT_KEY@'] !== true || event.ports.length !== 1 ||
        !source || source === window || source.parent !== window)
      return;
    event.stopImmediatePropagation();
    const asker = event.ports[0];
    asker.onmessage = (message) => {
      const question = message.data;
      if (!question || typeof question.ask !== 'number') return;
      const yours = !foreign && gave !== null && gave.frame.contentWindow === source &&
                    performance.now() - gave.at <= @PRESS_ANSWER_MS@;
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
  const typesInto = (enter) => {
    const element = focused();
    if (element instanceof HTMLInputElement) return !pressedInputs.has(element.type) && !enter;
    if (element instanceof HTMLTextAreaElement || (element && element.isContentEditable)) return true;
    if (element instanceof Element) {
      const roles = String(element.getAttribute('role') || '').toLowerCase().split(/\s+/);
      if (roles.some((role) => textRoles.has(role)))
        return !enter || (roles.includes('textbox') && element.getAttribute('aria-multiline') === 'true');
    }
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
})();)JS";

// Page world, every frame, document start, before any page script: each
// function that asks for a window or a dialog tells the bridge world of its
// frame when a call starts and when it ends.
constexpr const char* kCallerHintSource = R"JS((() => {
  const doc = document, dispatch = EventTarget.prototype.dispatchEvent, Custom = CustomEvent;
  const apply = Reflect.apply, define = Object.defineProperty, describe = Object.getOwnPropertyDescriptor;
  const tell = (detail) => { try { dispatch.call(doc, new Custom('@CALL_EVENT@', { detail })); } catch (e) {} };
  for (const name of ['open', 'alert', 'confirm', 'prompt']) {
    const own = describe(window, name);
    if (!own || typeof own.value !== 'function') continue;
    const original = own.value;
    const wrapped = { [name](...args) {
      tell('start');
      try { return apply(original, this === undefined || this === null ? window : this, args); }
      finally { tell('end'); }
    } }[name];
    try { define(window, name, { value: wrapped, writable: own.writable, enumerable: own.enumerable,
                                 configurable: own.configurable }); } catch (e) {}
  }
})();)JS";

// Page world, every frame, document start, before any page script: in a
// frame of another origin than the top document's, focus() and
// window.focus() do nothing while the keyboard is in another frame and no
// press of the user's is under way in this one. Such a call would take the
// keyboard from where the user put it; refused here, it never reaches the
// engine, which routes the next keys by its own word on where the keyboard
// is and would send them to this frame until the hand-back of the bridge
// world had reached it too. In a document of the top document's origin (the
// site's), a frame element's focus() and contentWindow tell the bridge world
// that the page is giving that frame the keyboard, so that a gift of the
// site's in answer to the user's press is not taken back.
constexpr const char* kFocusGuardSource = R"JS((() => {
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
    const tell = (element) => { try { apply(dispatch, element, [new Custom('@FRAME_FOCUS_EVENT@')]); } catch (e) {} };
    const focus = describe(HTMLElement.prototype, 'focus');
    if (focus && typeof focus.value === 'function') {
      const original = focus.value;
      const told = { focus(...args) { if (isFrame(this)) tell(this); return apply(original, this, args); } }.focus;
      try { define(HTMLElement.prototype, 'focus', { value: told, writable: focus.writable, enumerable: focus.enumerable,
                                                     configurable: focus.configurable }); } catch (e) {}
    }
    for (const kind of [window.HTMLIFrameElement, window.HTMLFrameElement, window.HTMLObjectElement]) {
      const own = typeof kind === 'function' && describe(kind.prototype, 'contentWindow');
      if (!own || typeof own.get !== 'function') continue;
      const get = own.get;
      const told = describe({ get contentWindow() { tell(this); return apply(get, this, []); } }, 'contentWindow').get;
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
  const mayTake = () => pressing || apply(hasFocus, doc, []);
  const guard = (target, name) => {
    const own = target && describe(target, name);
    if (!own || typeof own.value !== 'function') return;
    const original = own.value;
    const guarded = { [name](...args) { if (mayTake()) return apply(original, this, args); } }[name];
    try { define(target, name, { value: guarded, writable: own.writable, enumerable: own.enumerable,
                                 configurable: own.configurable }); } catch (e) {}
  };
  for (const kind of ['HTMLElement', 'SVGElement', 'MathMLElement'])
    if (typeof window[kind] === 'function') guard(window[kind].prototype, 'focus');
  guard(window, 'focus');
})();)JS";

// Page world, every frame, document start. The originals it needs are taken
// before any page script runs.
constexpr const char* kPageApiSource = R"JS((() => {
  const names = @NAMES@;
  const doc = document, dispatch = EventTarget.prototype.dispatchEvent, Custom = CustomEvent;
  const stringify = JSON.stringify, has = Object.prototype.hasOwnProperty, define = Object.defineProperty;
  let root = window.webkit;
  if (root === undefined || root === null) {
    root = {};
    try { define(window, 'webkit', { value: root, configurable: true, writable: true }); } catch (e) { return; }
  }
  let handlers = root.messageHandlers;
  if (handlers === undefined || handlers === null) {
    handlers = {};
    try { define(root, 'messageHandlers', { value: handlers, configurable: true, enumerable: true }); } catch (e) { return; }
  }
  for (const name of names) {
    if (has.call(handlers, name)) continue;
    const handler = Object.freeze({
      postMessage(body) {
        const detail = stringify([name, body === undefined ? null : body]);
        dispatch.call(doc, new Custom('@EVENT@', { detail }));
      },
    });
    try { define(handlers, name, { value: handler, enumerable: true, configurable: true }); } catch (e) {}
  }
})();)JS";

std::optional<FrameInfo> parseFrame(const nlohmann::json& frame) {
    if (!frame.is_object()) return std::nullopt;
    const auto main = frame.find("main");
    const auto origin = frame.find("origin");
    const auto url = frame.find("url");
    if (main == frame.end() || !main->is_boolean() || origin == frame.end() || !origin->is_string())
        return std::nullopt;
    FrameInfo info;
    info.isMainFrame = main->get<bool>();
    info.securityOrigin = originFromSerialisation(origin->get<std::string>());
    if (url != frame.end() && url->is_string()) info.url = url->get<std::string>();
    return info;
}

std::string tooLargeLine(const std::string& size, const SecurityOrigin& from) {
    return "page message: dropped a message of " + size + " bytes (more than " + std::to_string(kMaxPageMessageBytes) +
           ") from " + originText(from);
}

std::optional<std::string> stringField(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string bridgeWorldScript() {
    std::string source = kBridgeWorldSource;
    replaceAll(source, "@HANDLER@", kBridgeHandler);
    replaceAll(source, "@EVENT@", kPageMessageEvent);
    replaceAll(source, "@MAX_MESSAGE@", std::to_string(kMaxPageMessageBytes));
    replaceAll(source, "@CALL_EVENT@", kCallEvent);
    replaceAll(source, "@FRAME_FOCUS_EVENT@", kFrameFocusEvent);
    replaceAll(source, "@KEYBOARD_PORT_KEY@", kKeyboardPortKey);
    replaceAll(source, "@PRESS_ANSWER_MS@", std::to_string(kPressAnswerMs));
    return source;
}

std::string focusGuardScript() {
    std::string source = kFocusGuardSource;
    replaceAll(source, "@FRAME_FOCUS_EVENT@", kFrameFocusEvent);
    return source;
}

std::string callerHintScript() {
    std::string source = kCallerHintSource;
    replaceAll(source, "@CALL_EVENT@", kCallEvent);
    return source;
}

std::string pageApiScript(const std::vector<std::string>& handlerNames) {
    std::string source = kPageApiSource;
    // A JSON array is a valid script literal once the two line separators that
    // JSON allows in strings are escaped.
    std::string names = nlohmann::json(handlerNames).dump();
    replaceAll(names, "\xE2\x80\xA8", "\\u2028");
    replaceAll(names, "\xE2\x80\xA9", "\\u2029");
    replaceAll(source, "@NAMES@", names);
    replaceAll(source, "@EVENT@", kPageMessageEvent);
    return source;
}

SecurityOrigin originFromSerialisation(const std::string& origin) {
    if (origin.empty() || origin == "null") return {};
    return originOfUrl(origin);
}

std::size_t maxBridgeReportBytes() {
    // The message's text is a string inside the report: escaping can double
    // its quotes and backslashes; the frame's fields are short.
    return 2 * kMaxPageMessageBytes + 64 * 1024;
}

std::optional<PageMessageText> parsePageMessageText(std::string_view text, const SecurityOrigin& from,
                                                    std::string* refusal) {
    if (text.size() > kMaxPageMessageBytes) {
        if (refusal) *refusal = tooLargeLine(std::to_string(text.size()), from);
        return std::nullopt;
    }
    // Any script can hand the bridge a text: its depth and its values are
    // counted before anything is built from it. The array around the body is
    // one level, and it and the handler's name are two values.
    auto bounded = parseBoundedJson(text, kMaxJsonDepth + 1, kMaxPageMessageValues + 2);
    if (bounded.failure == JsonParseFailure::tooDeep) {
        if (refusal)
            *refusal = "page message: dropped a message nested deeper than " + std::to_string(kMaxJsonDepth) +
                       " levels from " + originText(from);
        return std::nullopt;
    }
    if (bounded.failure == JsonParseFailure::tooManyValues) {
        if (refusal)
            *refusal = "page message: dropped a message of more than " + std::to_string(kMaxPageMessageValues) +
                       " values from " + originText(from);
        return std::nullopt;
    }
    auto& parsed = bounded.value;
    if (!parsed || !parsed->is_array() || parsed->size() != 2 || !(*parsed)[0].is_string()) return std::nullopt;
    return PageMessageText{(*parsed)[0].get<std::string>(), std::move((*parsed)[1])};
}

std::optional<BridgeReport> parseBridgeReport(const nlohmann::json& report, std::string* refusal) {
    if (!report.is_object()) return std::nullopt;
    const auto kind = stringField(report, "kind");
    const auto frame = report.contains("frame") ? parseFrame(report.at("frame")) : std::nullopt;
    if (!kind || !frame) return std::nullopt;
    BridgeReport out;
    out.frame = *frame;
    if (const auto opener = report.find("opener"); opener != report.end() && opener->is_boolean())
        out.topHasOpener = opener->get<bool>();
    if (const auto top = stringField(report, "top")) out.topAddress = *top;

    const auto tooLarge = [&](const std::string& size) {
        if (refusal) *refusal = tooLargeLine(size, out.frame.securityOrigin);
        return std::nullopt;
    };
    if (*kind == "message") {
        PageMessage message;
        if (const auto length = report.find("length"); length != report.end() && length->is_number_unsigned())
            message.length = length->get<std::size_t>();
        const auto name = stringField(report, "name");
        // Read in place: the text can be as long as the bound.
        if (const auto data = report.find("data"); data != report.end()) {
            if (!data->is_string()) return std::nullopt;
            auto text = parsePageMessageText(data->get_ref<const std::string&>(), out.frame.securityOrigin, refusal);
            if (!text || (name && *name != text->name)) return std::nullopt;
            message.name = std::move(text->name);
            message.body = std::move(text->body);
        } else if (name) {
            message.name = *name;
        } else {
            return std::nullopt;
        }
        out.what = std::move(message);
    } else if (*kind == "navigation") {
        const auto url = stringField(report, "url");
        const auto main = report.find("targetMain");
        const auto form = report.find("form");
        const auto window = report.find("window");
        const auto user = report.find("user");
        if (!url || main == report.end() || !main->is_boolean()) return std::nullopt;
        const auto flag = [&](const nlohmann::json::const_iterator& it) {
            return it != report.end() && it->is_boolean() && it->get<bool>();
        };
        out.what = NavigationHint{*url, main->get<bool>(), flag(form), flag(window), flag(user)};
    } else if (*kind == "withdraw") {
        const auto url = stringField(report, "url");
        if (!url) return std::nullopt;
        out.what = HintWithdrawn{*url};
    } else if (*kind == "settled") {
        const auto url = stringField(report, "url");
        if (!url) return std::nullopt;
        out.what = HintSettled{*url};
    } else if (*kind == "frameElement") {
        const auto url = stringField(report, "url");
        if (!url) return std::nullopt;
        out.what = FrameElementHint{*url};
    } else if (*kind == "subframe") {
        out.what = SubframeStarted{};
    } else if (*kind == "call") {
        const auto active = report.find("active");
        if (active == report.end() || !active->is_boolean()) return std::nullopt;
        out.what = CallHint{active->get<bool>()};
    } else if (*kind == "key") {
        const auto acts = report.find("acts");
        const auto own = report.find("own");
        if (acts == report.end() || !acts->is_boolean() || own == report.end() || !own->is_boolean())
            return std::nullopt;
        out.what = KeyLanded{acts->get<bool>(), own->get<bool>()};
    } else if (*kind == "tooLarge") {
        const auto length = report.find("length");
        return tooLarge(length != report.end() && length->is_number() ? length->dump() : "unknown");
    } else {
        return std::nullopt;
    }
    return out;
}

}  // namespace twk::platform::desktop
