// Page world, every frame, document start. The originals it needs are taken
// before any page script runs. A name between dollar signs is a value the
// adapter writes in before the script is added.
(() => {
  const names = $NAMES$;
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
        dispatch.call(doc, new Custom('$EVENT$', { detail }));
      },
    });
    try { define(handlers, name, { value: handler, enumerable: true, configurable: true }); } catch (e) {}
  }
})();
