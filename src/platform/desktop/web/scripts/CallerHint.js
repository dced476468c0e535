// Page world, every frame, document start, before any page script: each
// function that asks for a window or a dialog tells the bridge world of its
// frame when a call starts and when it ends. A name between dollar signs is
// a value the adapter writes in before the script is added.
(() => {
  const doc = document, dispatch = EventTarget.prototype.dispatchEvent, Custom = CustomEvent;
  const apply = Reflect.apply, define = Object.defineProperty, describe = Object.getOwnPropertyDescriptor;
  const tell = (detail) => { try { dispatch.call(doc, new Custom('$CALL_EVENT$', { detail })); } catch (e) {} };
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
})();
