// Frames of a page against the real engine: a page of one site (A) with
// frames of another (B, another port of the same host, which the engine lets
// move the top window), the link rules keeping site A in the app and sending
// every other site outside, as most configurations do. Each site is a
// loopback server of its own that writes down the requests it answers. Needs
// a display (run under xvfb-run; ctest does, label e2e).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppServices.h"
#include "CommonUIComponents/Toast.h"
#include "WebView/NewWebViewWindowHandler.h"
#include "WebView/WebViewAlertsHandler.h"
#include "WebView/WebViewCoordinator.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/PointerClick.h"
#include "desktop/XInput.h"
#include "platform/Services.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/headless/Doubles.h"
#include "support/FixtureServer.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/GtkHost.h"

using namespace twk;
using namespace twk::platform;
using namespace twk::platform::desktop;
using twk::desktop_test::readLines;
using twk::desktop_test::spinUntil;
using twk::desktop_test::TempFolder;
using twk::desktop_test::writeFile;
namespace fs = std::filesystem;

namespace {

// Every page tells its parent where it is, so the page of site A knows what
// its frames loaded (it cannot read another origin's frame itself).
constexpr const char* kTellParent = "parent.postMessage({frame: location.href}, '*');";
// A script's click on a link of its own aimed at the top window.
constexpr const char* kClickAtTop =
    "const clickAtTop = (href) => { const link = document.createElement('a'); link.href = href; "
    "link.target = '_top'; document.body.appendChild(link); link.click(); link.remove(); };";

// The middle of the Open button of the question that the app once put up past
// the bound, in the test's window (its box was 0, 56, 195 x 34).
constexpr struct { double x, y; } kOpenButtonStoodAt{97, 73};

void writeSites(const fs::path& root) {
    fs::create_directories(root);
    const std::string seen =
        "window.seen = []; addEventListener('message', (e) => { if (e.data && e.data.frame) seen.push(e.data.frame); "
        "});";
    // Site A: a page with a frame whose address is in the query.
    writeFile(root / "host.html", "<!doctype html><title>host</title><body><p>the site</p><script>" + seen + R"(
  const frame = document.createElement('iframe');
  frame.src = new URLSearchParams(location.search).get('frame');
  document.body.appendChild(frame);
</script></body>)");
    // A frame that moves itself once, as its query says.
    writeFile(root / "frame.html", std::string("<!doctype html><script>") + kTellParent + R"(
  const q = new URLSearchParams(location.search);
  const how = q.get('how');
  const next = q.get('to') || location.pathname + '?how=' + how + '&step=2';
  if (!q.get('step')) {
    if (how === 'href') location.href = next;
    else if (how === 'replace') location.replace(next);
    else if (how === 'reload' && window.name !== 'reloaded') { window.name = 'reloaded'; location.reload(); }
  }
</script>)");
    writeFile(
        root / "refresh.html",
        std::string(R"(<!doctype html><meta http-equiv="refresh" content="0;url=/logged/frame.html?how=meta&step=2">)"
                    "<script>") +
            kTellParent + "</script>");
    // A card payment's bank check: a form aimed at a named frame, submitted
    // by script once the page has loaded.
    writeFile(root / "post-frame.html", "<!doctype html><body><iframe name=\"bank\"></iframe><script>" + seen + R"(
  const form = document.createElement('form');
  form.method = 'post';
  form.target = 'bank';
  form.action = new URLSearchParams(location.search).get('to');
  const field = document.createElement('input');
  field.name = 'pareq';
  field.value = 'abc123';
  form.appendChild(field);
  document.body.appendChild(form);
  addEventListener('load', () => form.submit());
</script></body>)");
    writeFile(root / "check.html",
              std::string("<!doctype html><title>check</title><script>") + kTellParent + "</script>");
    // The site's own form, posted by its script once its frame has loaded.
    writeFile(root / "own-post.html", R"(<!doctype html><body>
<form id="order" method="post" action="/logged/answer.html"><input name="order" value="42"></form><script>
  const frame = document.createElement('iframe');
  frame.onload = () => document.getElementById('order').submit();
  frame.src = new URLSearchParams(location.search).get('frame');
  document.body.appendChild(frame);
</script></body>)");
    // A frame that takes the top window to a page of its own site.
    writeFile(root / "top.html",
              "<!doctype html><script>top.location.href = location.origin + '/elsewhere.html';</script>");
    writeFile(root / "elsewhere.html", "<!doctype html><title>elsewhere</title>");

    // A page of site A whose link, form and pop-up the user clicks.
    writeFile(root / "site.html", R"HTML(<!doctype html><title>site</title><style>
  a, button { display: block; width: 240px; height: 48px; margin: 4px; }
</style><body>
<a id="sms" href="sms:+15550100">text us</a>
<form method="post" action="/logged/answer.html"><input type="hidden" name="order" value="42">
<button id="send">send</button></form>
<button id="open" onclick="window.open('/popup.html')">open</button>
<script>
  const frame = document.createElement('iframe');
  frame.src = new URLSearchParams(location.search).get('frame');
  document.body.appendChild(frame);
</script></body>)HTML");
    writeFile(root / "popup.html", "<!doctype html><title>pop-up</title><p>pop-up</p>");
    // A frame that plants hints for the addresses in its query: links of its
    // own aimed at its subframe and at a new window, clicked and cancelled,
    // every 200 ms; each round is written down by its server.
    writeFile(root / "planter.html", R"(<!doctype html><body><iframe name="mine"></iframe><script>
  const urls = JSON.parse(new URLSearchParams(location.search).get('urls') || '[]');
  const plant = () => {
    for (const url of urls) {
      for (const target of ['mine', '_blank']) {
        const link = document.createElement('a');
        link.href = url;
        link.target = target;
        link.addEventListener('click', (event) => event.preventDefault());
        document.body.appendChild(link);
        link.click();
        link.remove();
      }
    }
    fetch('/logged/planted');
  };
  plant();
  setInterval(plant, 200);
</script></body>)");
    // A frame that moves its own subframe, or the top window, in a loop
    // without the user.
    writeFile(root / "loop.html", R"(<!doctype html><body><iframe name="mine"></iframe><script>
  const toTop = new URLSearchParams(location.search).get('what') === 'top';
  let n = 0;
  const timer = setInterval(() => {
    const to = location.origin + '/logged/away.html?n=' + n;
    if (toTop) window.top.location.href = to;
    else window.frames[0].location.href = to;
    if (++n === 20) {
      clearInterval(timer);
      // The engine stops a page's loads in flight as a navigation of its top
      // window starts, this frame's too: the report goes again until it is through.
      const report = () => fetch('/logged/looped').catch(() => setTimeout(report, 100));
      report();
    }
  }, 150);
</script></body>)");

    // A page of site A with a frame whose address is in the query, whose
    // links, button and form the user or the page's own script use: the
    // test names in `todo` what the page's script does next, without the user.
    writeFile(root / "own.html", R"HTML(<!doctype html><title>own</title><style>
  a, button { display: block; width: 240px; height: 48px; margin: 4px; }
</style><body>
<a id="sms" href="sms:+15550100">text us</a>
<a id="mail" href="mailto:shop@example.test">mail us</a>
<a id="signin" href="/popup.html" target="_blank">sign in</a>
<button id="out">out</button>
<button id="call">Call us</button>
<a id="tracked" href="mailto:track@example.test">mail the shop</a>
<button id="pay">Pay</button>
<a id="slow" href="/files/slow?ms=5000">slow page</a>
<form id="order" method="post" action="/logged/answer.html"><input type="hidden" name="order" value="42"></form>
<script>
  const q = new URLSearchParams(location.search);
  if (q.get('action')) document.getElementById('order').action = q.get('action');
  // "Call us": the handler sets the address itself.
  document.getElementById('call').addEventListener('click', () => { location.href = 'tel:+15550123'; });
  // A tracked mail link: the click is held, a beacon goes, and the link is
  // followed by script 300 ms later.
  document.getElementById('tracked').addEventListener('click', (event) => {
    event.preventDefault();
    const href = event.currentTarget.href;
    navigator.sendBeacon('/beacon/tracked');
    setTimeout(() => { location.href = href; }, 300);
  });
  // A payment button whose handler waits on a timer before it goes: 1.5 s,
  // or as many milliseconds as the query says.
  document.getElementById('pay').addEventListener('click', () => {
    setTimeout(() => { location.href = q.get('pay'); }, Number(q.get('payWait') || 1500));
  });
  const frame = document.createElement('iframe');
  frame.src = q.get('frame');
  document.body.appendChild(frame);
  // A busy page: the mail link's own handler works 2.5 s before the link goes.
  document.getElementById('mail').addEventListener('click', () => {
    const end = Date.now() + 2500;
    while (Date.now() < end) {}
  });
  let n = 0;
  document.getElementById('out').addEventListener('click', () => { location.href = q.get('out') + '?n=' + (++n); });
  setInterval(() => {
    const what = window.todo;
    window.todo = '';
    if (!what) return;
    if (what === 'go') location.href = q.get('go');
    else if (what === 'post') document.getElementById('order').submit();
    else document.getElementById(what).click();
  }, 100);
</script></body>)HTML");
    // An ad that aims three sms: links at the top window, each cancelled as
    // another site's special link.
    writeFile(root / "sms-ad.html", std::string("<!doctype html><body><script>") + kClickAtTop + R"(
  let n = 0;
  const timer = setInterval(() => {
    clickAtTop('sms:+15550199');
    if (++n === 3) { clearInterval(timer); fetch('/logged/spent'); }
  }, 200);
</script></body>)");
    // An ad that opens a window of the site's without the user and moves it
    // outside every 100 ms, 40 times.
    writeFile(root / "popup-mover.html", R"(<!doctype html><body><script>
  const w = window.open(new URLSearchParams(location.search).get('site') + '/popup.html');
  let n = 0;
  const timer = setInterval(() => {
    w.location.href = location.origin + '/logged/away.html?p=' + n;
    if (++n === 40) { clearInterval(timer); fetch('/logged/moved'); }
  }, 100);
</script></body>)");
    // An ad that moves a subframe of its own through a redirect every 150 ms,
    // 45 times.
    writeFile(root / "redirector.html", R"(<!doctype html><body><iframe name="mine"></iframe><script>
  let n = 0;
  const timer = setInterval(() => {
    const to = location.origin + '/logged/away.html?r=' + n;
    window.frames[0].location.href = location.origin + '/files/redirect-to?to=' + encodeURIComponent(to);
    if (++n === 45) { clearInterval(timer); fetch('/logged/redirected'); }
  }, 150);
</script></body>)");
    // An ad the user clicks once: five windows at once, then one every 150 ms
    // (within the second in which the engine still takes a timer's work for
    // the user's).
    writeFile(root / "clicker.html", R"(<!doctype html><style>html, body { margin: 0; height: 100%; }</style>
<body><script>
  document.addEventListener('click', () => {
    for (let i = 0; i < 5; ++i) window.open(location.origin + '/logged/away.html?c=' + i);
    for (let i = 1; i <= 5; ++i) setTimeout(() => window.open(location.origin + '/logged/away.html?t=' + i), i * 150);
    setTimeout(() => fetch('/logged/clicked'), 1000);
  });
</script></body>)");
    // A sandboxed child that clicks 40 links of its own a turn (the engine
    // refuses each: no top navigation for it).
    writeFile(root / "flooder.html",
              std::string(R"(<!doctype html><body><iframe sandbox="allow-scripts" srcdoc="<body><script>)") +
                  kClickAtTop + R"(
  let round = 0;
  const flood = () => {
    for (let i = 0; i < 40; ++i) clickAtTop('sms:+1555' + String(round * 40 + i).padStart(6, '0'));
    if (++round === 3) fetch('/logged/planted');
    setTimeout(flood, 0);
  };
  flood();
</script></body>"></iframe></body>)");
    // A page of site A whose ad sends the top window outside, then back to
    // this page (a new document), again and again.
    writeFile(root / "bounce-host.html", R"(<!doctype html><title>bounce</title><body><script>
  const frame = document.createElement('iframe');
  frame.src = new URLSearchParams(location.search).get('ad') + '?back=' + encodeURIComponent(location.href);
  document.body.appendChild(frame);
</script></body>)");
    writeFile(root / "bouncer.html", R"(<!doctype html><body><script>
  const back = new URLSearchParams(location.search).get('back');
  setTimeout(() => { top.location.href = location.origin + '/logged/away.html?t=' + Date.now(); }, 100);
  setTimeout(() => { top.location.href = back; }, 700);
</script></body>)");
    // An ad that says, again and again, that its script is inside
    // window.open, and never that the call ended.
    writeFile(root / "call-forger.html", R"(<!doctype html><body><script>
  const forge = () => document.dispatchEvent(new CustomEvent('tarnwick-call', { detail: 'start' }));
  forge();
  setInterval(forge, 50);
  fetch('/logged/forged');
</script></body>)");
    // An ad that nags without the user, every 100 ms: it clicks an sms: link
    // aimed at the top window, or sends the top window outside.
    writeFile(root / "nagger.html", std::string("<!doctype html><body><script>") + kClickAtTop + R"(
  const what = new URLSearchParams(location.search).get('what');
  let n = 0;
  setInterval(() => {
    if (what === 'sms') clickAtTop('sms:+15550199');
    else top.location.href = location.origin + '/logged/away.html?n=' + n;
    ++n;
    fetch('/logged/nag').catch(() => {});
  }, 100);
</script></body>)");
    // An ad the user clicks once: its handler opens a blank window of its
    // own, then sends it outside every 250 ms, 12 times (four times the
    // bound), each move decided before the next.
    writeFile(root / "window-mover.html", R"(<!doctype html><style>html, body { margin: 0; height: 100%; }</style>
<body><script>
  document.addEventListener('click', () => {
    const w = window.open('');
    let n = 0;
    const timer = setInterval(() => {
      w.location.href = location.origin + '/logged/away.html?w=' + n;
      if (++n === 12) { clearInterval(timer); fetch('/logged/moved'); }
    }, 250);
  }, { once: true });
</script></body>)");
    // An ad that opens a window outside on every key going down, a held
    // key's repeats included, and writes each down.
    writeFile(root / "keyer.html", R"(<!doctype html><style>html, body { margin: 0; height: 100%; }</style>
<body><script>
  let n = 0;
  document.addEventListener('keydown', (event) => {
    event.preventDefault();
    window.open(location.origin + '/logged/away.html?k=' + (n++));
    fetch('/logged/key');
  });
</script></body>)");
    // The same, but it leaves each key to the engine (no preventDefault) and
    // keeps its page busy: each key's handler works 60 ms, longer than the
    // 40 ms between a held key's repeats, and it clicks a link of its own
    // that it cancels every 30 ms, 300 times. The engine hands each key the
    // page left unhandled back to the view once the page is through with it:
    // late, after later repeats and the release.
    writeFile(root / "busy-keyer.html", R"(<!doctype html><style>html, body { margin: 0; height: 100%; }</style>
<body><a id="own" href="/logged/never.html">own</a><script>
  let n = 0;
  document.addEventListener('keydown', () => {
    window.open(location.origin + '/logged/away.html?key=' + (++n), '_blank');
    fetch('/logged/key');
    const from = performance.now();
    while (performance.now() - from < 60) {}
  });
  const own = document.getElementById('own');
  own.addEventListener('click', (event) => event.preventDefault());
  let clicks = 0;
  const busy = setInterval(() => {
    own.click();
    if (++clicks === 300) clearInterval(busy);
  }, 30);
  document.addEventListener('keyup', () => {
    clearInterval(busy);
    const report = () => fetch('/logged/keyup').catch(() => setTimeout(report, 100));
    report();
  });
</script></body>)");
    // An ad that first sends the top window outside until the bound holds
    // it, then, on the user's press, sends it outside twice 30 ms apart.
    writeFile(root / "double-mover.html", R"(<!doctype html><style>html, body { margin: 0; height: 100%; }</style>
<body><script>
  const away = (what) => { top.location.href = location.origin + '/logged/away.html?' + what; };
  let n = 0;
  const timer = setInterval(() => {
    away('b=' + n);
    if (++n === 6) {
      clearInterval(timer);
      // Sent again until it is through: the top window's navigation stops
      // the frame's loads in flight.
      const report = () => fetch('/logged/spent').catch(() => setTimeout(report, 100));
      report();
    }
  }, 150);
  document.addEventListener('mousedown', () => {
    away('m=1');
    setTimeout(() => {
      away('m=2');
      const report = () => fetch('/logged/pressed').catch(() => setTimeout(report, 100));
      report();
    }, 30);
  });
</script></body>)");
    // An ad that sends the top window to the address in its query every
    // 150 ms, 6 times: the bound's few open, the rest are held.
    writeFile(root / "sender.html", R"(<!doctype html><body><script>
  const to = new URLSearchParams(location.search).get('to');
  let n = 0;
  const timer = setInterval(() => {
    top.location.href = to + '?s=' + n;
    if (++n === 6) {
      clearInterval(timer);
      const report = () => fetch('/logged/sent').catch(() => setTimeout(report, 100));
      report();
    }
  }, 150);
</script></body>)");
    // A page of the site without frames whose buttons open two addresses
    // outside in one click: two windows, or a window and the top window.
    writeFile(root / "two-ways.html", R"HTML(<!doctype html><title>two</title><style>
  button { display: block; width: 240px; height: 48px; margin: 4px; }
</style><body>
<button id="windows">two windows</button>
<button id="mixed">a window and the page</button>
<script>
  const q = new URLSearchParams(location.search);
  document.getElementById('windows').addEventListener('click', () => {
    window.open(q.get('out') + '?one');
    window.open(q.get('out') + '?two');
  });
  document.getElementById('mixed').addEventListener('click', () => {
    window.open(q.get('out') + '?one');
    location.href = q.get('out') + '?two';
  });
</script></body>)HTML");
    // A frame that calls print() three times, 200 ms apart, and says after
    // each that the call has returned (it returns once no dialog is up).
    writeFile(root / "printer.html", R"(<!doctype html><body><script>
  let n = 0;
  const timer = setInterval(() => {
    print();
    fetch('/logged/printed?n=' + (++n));
    if (n === 3) clearInterval(timer);
  }, 200);
</script></body>)");
    // An ad with a sandboxed frame (scripts, no top navigation) that clicks an
    // sms: link aimed at the top window every 200 ms: the engine refuses each.
    writeFile(root / "sandboxer.html",
              std::string(R"(<!doctype html><body><iframe sandbox="allow-scripts" srcdoc="<body><script>)") +
                  kClickAtTop + R"(
  setInterval(() => {
    clickAtTop('sms:+15550100');
    fetch('/logged/planted');
  }, 200);
</script></body>"></iframe></body>)");
    // A page of site A with fields and a button above a frame whose address
    // is in the query: a field of one line, one of several, an editable
    // block, a button that counts its presses, a field whose handlers take
    // the focus away as each key goes down and give it back as the key comes
    // up, a field of one line in a closed shadow tree (which its host hands
    // the focus to), and blocks the page types into itself, made text boxes
    // by their roles (one of several lines). The page counts the keys that
    // went down in it.
    writeFile(root / "field.html", R"(<!doctype html><title>field</title><style>
  input, textarea, div, button { display: block; width: 240px; height: 40px; margin: 4px; }
</style><body><input id="field"><textarea id="note"></textarea><div id="editor" contenteditable></div>
<button id="button">press</button><textarea id="shifty"></textarea><span id="boxed"></span>
<div id="textbox" role="textbox" tabindex="0"></div><div id="searchbox" role="searchbox" tabindex="0"></div>
<div id="combobox" role="combobox" tabindex="0"></div>
<div id="lines" role="textbox" aria-multiline="true" tabindex="0"></div><script>
  for (const box of document.querySelectorAll('[role]')) {
    box.addEventListener('keydown', (event) => {
      if (event.key.length === 1) box.textContent += event.key;
      else if (event.key === 'Enter' && box.getAttribute('aria-multiline') === 'true') box.textContent += '\n';
      else return;
      event.preventDefault();
    });
  }
  const boxed = document.getElementById('boxed').attachShadow({ mode: 'closed', delegatesFocus: true });
  boxed.innerHTML = '<input>';
  window.boxedField = boxed.querySelector('input');
  window.keys = 0;
  window.presses = 0;
  document.addEventListener('keydown', () => ++window.keys);
  document.getElementById('button').addEventListener('click', () => ++window.presses);
  const shifty = document.getElementById('shifty');
  let away = false;
  shifty.addEventListener('keydown', () => { away = true; shifty.blur(); });
  document.addEventListener('keyup', () => { if (away) shifty.focus(); away = false; });
  const frame = document.createElement('iframe');
  frame.src = new URLSearchParams(location.search).get('frame');
  document.body.appendChild(frame);
</script></body>)");
    // A page of site A with a Find button, which puts the caret in the
    // search field below it, and a search form of one field above a frame
    // whose address is in the query. The page counts the keys that went down
    // in it, and its widget loader gives the keyboard to whichever of its
    // frames asks for it by a message.
    writeFile(root / "search.html", R"(<!doctype html><title>search</title><style>
  input, button { display: block; width: 240px; height: 40px; margin: 4px; }
</style><body><button id="find" type="button">Find</button>
<form action="/logged/search"><input id="q" name="q"></form><script>
  document.getElementById('find').addEventListener('click', () => document.getElementById('q').focus());
  const frame = document.createElement('iframe');
  frame.src = new URLSearchParams(location.search).get('frame');
  document.body.appendChild(frame);
  window.keys = 0;
  document.addEventListener('keydown', () => ++window.keys);
  addEventListener('message', (event) => {
    if (!event.data || event.data.wantsKeyboard !== true) return;
    for (const each of document.querySelectorAll('iframe')) if (each.contentWindow === event.source) each.focus();
  });
</script></body>)");
    // An ad whose button, filling it, opens an address outside when it is
    // pressed; it first sends the top window outside as many times as its
    // query says. Once the user has clicked it (at once when it only asks),
    // it takes the keyboard again and again, as its query says: every 20 ms
    // focus() on its button ("focus"), a click on the label around a field of
    // its own ("label") or on a label for a field ("labelFor"), select() on
    // that field ("select"), or a frame of its own that clicks the label of
    // its field ("grandchild"); every 50 ms a modal dialog shown afresh
    // ("dialog") or a form whose empty required field it checks and tells
    // ("validity"); every 100 ms a message asking the site for the keyboard
    // ("ask"). Or, every 50 ms, in one turn: its modal dialog closed and
    // shown modal again ("dialogAgain") or closed and shown ("dialogShow");
    // a popover whose field has autofocus hidden and shown again by
    // showPopover() ("popover"), by togglePopover() ("togglePopover") or by a
    // click on a button whose popover target it is ("popoverTarget"); a click
    // on its form's submit button with the required field empty ("submit").
    // Or, every 20 ms, a click event it makes itself dispatched on the label
    // around its field ("labelEvent") or on a label in a closed shadow tree
    // ("shadowLabel"). These take it once at once, within the user's click,
    // as an ad showing its offer does. It writes down each time its frame
    // gets the keyboard, each key that reaches its page or its frame's, and
    // every tenth try; it stops taking the keyboard when its parent asks.
    writeFile(root / "grabber.html", R"HTML(<!doctype html><style>html, body { margin: 0; height: 100%; }
  button { width: 100%; height: 100%; } label, iframe { position: fixed; left: 0; top: 0; }
  iframe { width: 10px; height: 10px; border: 0; }</style>
<body><button id="grab">win a prize</button><label id="label"><input id="field" size="2"></label>
<label id="for" for="other">other</label><input id="other" size="2">
<dialog id="dialog"><button>ok</button></dialog>
<div id="pop" popover><input id="popped" autofocus size="2"></div><button id="opener" popovertarget="pop">more</button>
<span id="boxed"></span>
<form id="form"><input id="required" required size="2"><button id="submit">go</button></form><script>
  const button = document.getElementById('grab');
  const label = document.getElementById('label');
  const field = document.getElementById('field');
  const dialog = document.getElementById('dialog');
  const pop = document.getElementById('pop');
  const boxed = document.getElementById('boxed').attachShadow({ mode: 'closed' });
  boxed.innerHTML = '<label><input size="2"></label>';
  const shadowLabel = boxed.querySelector('label');
  let n = 0;
  button.addEventListener('click', () => {
    window.open(location.origin + '/logged/away.html?press=' + (++n));
    fetch('/logged/pressed?n=' + n);
  });
  const how = new URLSearchParams(location.search).get('how') || 'focus';
  let tries = 0;
  const tried = () => { if (++tries % 10 === 0) fetch('/logged/tried?n=' + tries); };
  const moves = {
    focus: [20, () => button.focus()],
    label: [20, () => label.click()],
    labelFor: [20, () => document.getElementById('for').click()],
    select: [20, () => field.select()],
    dialog: [50, () => { if (dialog.open) dialog.close(); dialog.showModal(); }],
    validity: [50, () => document.getElementById('form').reportValidity()],
    ask: [100, () => parent.postMessage({ wantsKeyboard: true }, '*')],
    dialogAgain: [50, () => { dialog.close(); dialog.showModal(); }, true],
    dialogShow: [50, () => { dialog.close(); dialog.show(); }, true],
    popover: [50, () => { pop.hidePopover(); pop.showPopover(); }, true],
    togglePopover: [50, () => { if (pop.matches(':popover-open')) pop.togglePopover(); pop.togglePopover(); }, true],
    popoverTarget: [50, () => { pop.hidePopover(); document.getElementById('opener').click(); }, true],
    submit: [50, () => document.getElementById('submit').click(), true],
    labelEvent: [20, () => label.dispatchEvent(new MouseEvent('click')), true],
    shadowLabel: [20, () => shadowLabel.dispatchEvent(new MouseEvent('click')), true],
  };
  let taking = 0;
  const start = () => {
    if (how === 'grandchild') {
      const child = document.createElement('iframe');
      child.srcdoc = '<label id="label"><input size="2"></label><script>' +
        'const label = document.getElementById("label"); let tries = 0;' +
        'const taking = setInterval(() => { label.click(); if (++tries % 10 === 0) fetch("/logged/tried?n=" + tries); }, 20);' +
        'addEventListener("message", (event) => { if (event.data === "stop") clearInterval(taking); });' +
        'document.addEventListener("keydown", () => fetch("/logged/key?grandchild"));' +
        '</' + 'script>';
      document.body.appendChild(child);
    } else {
      const [every, move, atOnce] = moves[how];
      if (atOnce) move();
      taking = setInterval(() => { move(); tried(); }, every);
    }
  };
  // It starts once the user has clicked it (a modal dialog would take the
  // click), or at once when it only asks.
  if (how === 'ask') start();
  else button.addEventListener('click', start, { once: true });
  addEventListener('message', (event) => {
    if (event.data !== 'stop') return;
    clearInterval(taking);
    for (const child of document.querySelectorAll('iframe')) child.contentWindow.postMessage('stop', '*');
    fetch('/logged/stopped');
  });
  let took = 0, keys = 0;
  addEventListener('focus', (event) => { if (event.target === window) fetch('/logged/took?n=' + (++took)); });
  document.addEventListener('keydown', () => fetch('/logged/key?n=' + (++keys)));
  const spend = Number(new URLSearchParams(location.search).get('spend') || 0);
  let sent = 0;
  const timer = setInterval(() => {
    if (sent === spend) {
      clearInterval(timer);
      const report = () => fetch('/logged/spent').catch(() => setTimeout(report, 100));
      report();
      return;
    }
    top.location.href = location.origin + '/logged/away.html?s=' + (sent++);
  }, 150);
</script></body>)HTML");
    // A page of site A with the ad its query names and, below its Pay button,
    // a card form of the address its query names in a frame. A click on Pay
    // gives the form's frame the keyboard, as the query says: by the frame
    // element's focus() within the click ("element"), or by the frame's
    // window's focus() once the site has loaded the form afresh ("window").
    writeFile(root / "pay.html", R"(<!doctype html><title>pay</title><style>
  button { display: block; width: 240px; height: 48px; margin: 4px; }
  #card { display: block; width: 280px; height: 80px; border: 0; }
</style><body><button id="pay">Pay</button><script>
  const q = new URLSearchParams(location.search);
  const ad = document.createElement('iframe');
  ad.src = q.get('frame');
  document.body.appendChild(ad);
  const form = document.createElement('iframe');
  form.id = 'card';
  form.src = q.get('form');
  document.body.appendChild(form);
  // What the card form last said of its field, and whether each of its
  // messages came from the frame's window as the site sees it.
  window.card = { number: '', focused: false };
  window.cardSourceKnown = true;
  addEventListener('message', (event) => {
    if (!event.data || !event.data.card) return;
    window.card = event.data.card;
    window.cardSourceKnown = window.cardSourceKnown && event.source === form.contentWindow;
  });
  let paid = 0;
  document.getElementById('pay').addEventListener('click', () => {
    fetch('/logged/paid?n=' + (++paid));
    if (q.get('give') === 'window') {
      form.addEventListener('load', () => form.contentWindow.focus(), { once: true });
      form.src = q.get('form') + '?paid=' + paid;
    } else {
      form.focus();
    }
  });
</script></body>)");
    // A checkout of site A whose card is typed into three frames of the
    // payment provider's origin (its query's `form`): the number, the expiry
    // and the code, each a field with the length it takes. As a field is
    // full the keyboard moves on to the next, as the query's `how` says: the
    // field's frame tells the site, whose script gives the next frame the
    // keyboard and posts it a message, on which that frame puts it on its
    // field ("site"); or the site only posts the message ("message"); or the
    // full field's frame puts it on the next frame's field itself
    // ("sibling"), or posts the next frame a message ("post"); or the site
    // only gives the next frame the keyboard, and that frame's window, given
    // it, puts it on its field ("give"). The site writes down what each
    // frame last said of its field. The ad its query names stands at the
    // top right corner, clear of the card.
    writeFile(root / "split.html", R"(<!doctype html><title>checkout</title><style>
  iframe { display: block; width: 280px; height: 56px; border: 0; margin: 4px; }
</style><body><script>
  const q = new URLSearchParams(location.search);
  const how = q.get('how'), names = ['number', 'expiry', 'code'];
  const provider = new URL(q.get('form')).origin;
  const frames = {};
  window.fields = {};
  for (const name of names) {
    const frame = document.createElement('iframe');
    frame.id = name;
    frame.name = name;
    frame.src = q.get('form') + '?name=' + name + '&how=' + how;
    document.body.appendChild(frame);
    frames[name] = frame;
  }
  const ad = document.createElement('iframe');
  ad.id = 'ad';
  ad.src = q.get('ad');
  ad.style.cssText = 'position: fixed; top: 0; right: 0; width: 100px; height: 100px; margin: 0';
  document.body.appendChild(ad);
  addEventListener('message', (event) => {
    const said = event.data;
    if (event.origin !== provider || !said) return;
    if (said.field) window.fields[said.field] = said;
    const next = said.full && frames[names[names.indexOf(said.full) + 1]];
    if (!next) return;
    if (how === 'site' || how === 'give') next.focus();
    if (how !== 'give') next.contentWindow.postMessage({ focus: true }, provider);
  });
</script></body>)");
    writeFile(root / "card-field.html",
              R"(<!doctype html><style>body { margin: 0; } input { width: 260px; height: 40px; }
</style><body><input id="field" autocomplete="off" inputmode="numeric"><script>
  const q = new URLSearchParams(location.search);
  const name = q.get('name'), how = q.get('how'), names = ['number', 'expiry', 'code'];
  const field = document.getElementById('field');
  field.maxLength = { number: 16, expiry: 4, code: 3 }[name];
  const next = names[names.indexOf(name) + 1];
  let keys = 0;
  const tell = (extra) => parent.postMessage(Object.assign({ field: name, value: field.value, keys,
    focused: document.hasFocus() && document.activeElement === field }, extra), '*');
  field.addEventListener('input', () => {
    tell();
    if (field.value.length < field.maxLength || !next) return;
    if (how === 'sibling') parent.frames[next].document.getElementById('field').focus();
    else if (how === 'post') parent.frames[next].postMessage({ focus: true }, location.origin);
    else tell({ full: name });
  });
  addEventListener('message', (event) => {
    if (event.data && event.data.focus === true) field.focus();
  });
  if (how === 'give') addEventListener('focus', (event) => { if (event.target === window) field.focus(); });
  document.addEventListener('keydown', () => { ++keys; tell(); });
  for (const type of ['focus', 'blur']) field.addEventListener(type, () => tell());
  tell();
</script></body>)");
    // A card form: its field takes the keyboard whenever its window gets it;
    // it tells its parent what its field holds, whether it has the keyboard
    // and how many keys it has heard, each time that changes.
    writeFile(root / "card.html", R"(<!doctype html><style>body { margin: 0; } input { width: 260px; height: 40px; }
</style><body><input id="number" autocomplete="off"><script>
  const field = document.getElementById('number');
  let keys = 0;
  const tell = () => parent.postMessage({ card: { number: field.value, keys,
    focused: document.hasFocus() && document.activeElement === field } }, '*');
  addEventListener('focus', (event) => { if (event.target === window) field.focus(); tell(); });
  addEventListener('blur', tell);
  addEventListener('keydown', () => { ++keys; tell(); });
  for (const type of ['focus', 'blur', 'input']) field.addEventListener(type, tell);
  if (document.hasFocus()) field.focus();
</script></body>)");
}

// A loopback port on which nothing listens (a connection is refused), or on
// which a server takes connections and never answers.
class DeadPort {
public:
    explicit DeadPort(bool listening) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (listening) listen(fd_, 16);
        else {
            close(fd_);
            fd_ = -1;
        }
    }
    ~DeadPort() {
        if (fd_ >= 0) close(fd_);
    }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class DisplayFrameNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check() || !gdk_display_get_default()) GTEST_SKIP() << "no display (run under xvfb-run -a)";
        scope.emplace(Services{});
        app::installDialogHooks();
        writeSites(folder / "site");
        ASSERT_TRUE(siteA.start(folder / "site", {"--report-file", (folder / "a.log").string()}));
        ASSERT_TRUE(siteB.start(folder / "site", {"--report-file", (folder / "b.log").string()}));
        start();
    }
    void TearDown() override {
        stop();
        scope.reset();
    }

    void stop() {
        for (GtkWindow* shown : questions()) gtk_window_destroy(shown);
        host.reset();
        view.reset();
        coordinator.reset();
        if (window) gtk_window_destroy(window);
        window = nullptr;
    }
    // The app anew: its bound on openings outside, its spells of lines and
    // notices and its windows start afresh.
    void restart() {
        stop();
        start();
    }

    void start() {
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 390, 600);
        console = std::make_shared<headless::RecordingConsole>();
        system->openedUrls.clear();
        Services s;
        s.mainQueue = std::make_shared<GLibMainQueue>();
        s.console = console;
        s.notifications = std::make_shared<NotificationCenter>();
        s.bundle = std::make_shared<BundleInfo>(nlohmann::json::object(), nlohmann::json::object());
        s.system = system;
        // Real dialogs: a question stays up until the user answers it.
        s.presenter = std::make_shared<GtkPresenter>(
            GtkPresenter::Options{.queue = s.mainQueue, .console = console, .mainWindow = [this] { return window; }});
        factory = std::make_shared<DesktopWebViewFactory>(DesktopWebViewFactory::Options{.ephemeral = true});
        s.webViews = factory;
        s.icons = std::make_shared<FontAwesomeIcons>(2.0);
        installServices(std::move(s));
        // The app's toast over the page, as the root scene draws it.
        notices = std::make_shared<NoticeRecord>(toasts);
        app::appServices().toast = notices;

        // Site A stays in the app; every other site goes outside.
        core::TarnwickConfigData config;
        core::RegexInternalExternal rules;
        rules.rules = std::vector<core::RegexInternalExternalRule>{
            {"^http://127\\.0\\.0\\.1:" + std::to_string(siteA.port()) + "/", core::LinkHandleType::twkInternal},
            {"^https?://", core::LinkHandleType::twkExternal}};
        config.regexInternalExternal = rules;
        core::TarnwickConfig::sharedConfig = config;

        core::TarnwickCore::viewController = std::make_shared<int>(0);
        coordinator = std::make_shared<app::WebViewCoordinator>();
        WebViewConfiguration configuration;
        configuration.preferences.javaScriptCanOpenWindowsAutomatically = true;
        view = factory->makeGtkWebView(configuration);
        view->setNavigationDelegate(coordinator);
        view->setUIDelegate(coordinator);
        app::installPopupWindowHook(layer);
        // The main web view with the pop-up layer over it, as the app's root view has them.
        GtkHostOptions options;
        options.platformViews["WebView"] = [](const ui::PlatformViewArgs& args) -> GtkWidget* {
            auto gtkView = std::dynamic_pointer_cast<GtkWebView>(args.as<WebViewPort>());
            return gtkView ? gtkView->widget() : gtk_label_new("no web view");
        };
        std::shared_ptr<WebViewPort> main = view;
        host = std::make_unique<GtkHost>(
            window,
            ui::ZStack(ui::PlatformView("WebView", main), ui::Node(app::PopupWindowOverlay({.layer = layer})),
                       ui::Node(app::ToastOverlay({.host = toasts}))),
            options);
        gtk_window_present(window);
    }

    ScriptResult evaluate(const std::string& script) {
        const auto result = desktop_test::evaluateAndWait(*view, script);
        EXPECT_TRUE(result) << script;
        return result.value_or(ScriptResult{std::nullopt, "no answer"});
    }
    bool loadAndWait(const std::string& url) {
        bool finished = false;
        const auto observer = view->addObserver(WebViewProperty::estimatedProgress, [&finished, url](WebViewPort& w) {
            if (w.estimatedProgress() >= 1.0 && w.url() == url) finished = true;
        });
        view->load(UrlRequest{.url = url});
        const bool done = spinUntil([&] { return finished; });
        view->removeObserver(observer);
        return done;
    }
    bool settled() const { return !webkit_web_view_is_loading(view->webKitView()); }
    // Waits until every navigation the page has started is decided: nothing
    // loads, and round trips through the page bring no new decision, three
    // in a row. A decision takes a few turns (the engine's request, a round
    // trip of its own, the load it lets start), and a round trip sent while
    // one of them is under way can come back before it.
    bool waitUntilDecided() {
        int quiet = 0;
        return spinUntil([&] {
            if (quiet >= 3) return true;
            const auto before = console->lines().size();
            if (!settled()) {
                quiet = 0;
                return false;
            }
            evaluate("0");
            quiet = settled() && console->lines().size() == before ? quiet + 1 : 0;
            return quiet >= 3;
        });
    }
    // How many times a server wrote down `line` (the method, the path with its query, any body).
    int served(const char* log, const std::string& line) const {
        const auto lines = readLines(folder / log);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    int servedStartingWith(const char* log, const std::string& start) const {
        const auto lines = readLines(folder / log);
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
    }
    // The addresses the main page's frames reported, in order.
    std::vector<std::string> framesSeen() {
        const auto value = evaluate("window.seen || []").value;
        std::vector<std::string> out;
        if (value && value->is_array())
            for (const auto& v : *value)
                if (v.is_string()) out.push_back(v.get<std::string>());
        return out;
    }
    // A real click of the pointer on the page's element `id` (a plain name).
    void clickElement(const std::string& id) { clickSelector("#" + id); }
    // A real click of the pointer on the first element of the page that
    // `selector` names (an ad's frame, say).
    void clickSelector(const std::string& selector) {
        ASSERT_TRUE(desktop_test::waitForPaint(view->widget()));
        const auto box = evaluate("(() => { const r = document.querySelector('" + selector +
                                  "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                             .value;
        ASSERT_TRUE(box && box->is_array() && box->size() == 2) << selector;
        graphene_point_t at{}, inWindow{};
        at.x = (*box)[0].get<float>();
        at.y = (*box)[1].get<float>();
        ASSERT_TRUE(gtk_widget_compute_point(view->widget(), GTK_WIDGET(window), &at, &inWindow));
        ASSERT_TRUE(desktop_test::sendClick(window, inWindow.x, inWindow.y, 1)) << selector;
    }
    // The app's dialogs on screen.
    static std::vector<GtkWindow*> questions() {
        std::vector<GtkWindow*> out;
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            auto* shown = GTK_WINDOW(g_list_model_get_item(windows, i));
            g_object_unref(shown);
            if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(shown)), "twk-alert") == 0 &&
                gtk_widget_get_visible(GTK_WIDGET(shown)))
                out.push_back(shown);
        }
        return out;
    }
    int consoleCount(const std::string& start) const {
        const auto lines = console->lines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
    }
    bool consoleHas(const std::string& start) const {
        const auto lines = console->lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    }
    // The text of the app's toast drawn in the window now, whole inside it;
    // empty when none is.
    std::string noticeShown() const {
        GtkWidget* box = host ? host->widgetById(app::kToastId) : nullptr;
        if (!box || !gtk_widget_get_mapped(box)) return {};
        GtkWidget* label = desktop_test::findWidget(box, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
        graphene_rect_t bounds{};
        if (!label || !gtk_widget_compute_bounds(box, GTK_WIDGET(window), &bounds)) return {};
        if (bounds.origin.x < 0 || bounds.origin.x + bounds.size.width > gtk_widget_get_width(GTK_WIDGET(window)))
            return "(not whole in the window) " + std::string(gtk_label_get_text(GTK_LABEL(label)));
        return gtk_label_get_text(GTK_LABEL(label));
    }
    std::shared_ptr<GtkWebView> popup() const {
        return layer->windows->empty() ? nullptr
                                       : std::dynamic_pointer_cast<GtkWebView>(layer->windows->back().webView);
    }

    TempFolder folder;
    test_support::FixtureServer siteA, siteB;
    std::shared_ptr<app::PopupWindowLayer> layer = std::make_shared<app::PopupWindowLayer>();
    // The app's toast, drawn, with every message it was given.
    struct NoticeRecord final : app::ToastService {
        explicit NoticeRecord(std::shared_ptr<app::ToastHost> host) : shown(std::move(host)) {}
        void show(const std::string& message) override {
            messages.push_back(message);
            shown.show(message);
        }
        app::HostToastService shown;
        std::vector<std::string> messages;
    };
    std::shared_ptr<app::ToastHost> toasts = std::make_shared<app::ToastHost>();
    std::shared_ptr<NoticeRecord> notices;
    std::unique_ptr<GtkHost> host;
    std::shared_ptr<headless::RecordingConsole> console = std::make_shared<headless::RecordingConsole>();
    std::shared_ptr<headless::RecordingSystemServices> system = std::make_shared<headless::RecordingSystemServices>();
    std::shared_ptr<DesktopWebViewFactory> factory;
    std::shared_ptr<app::WebViewCoordinator> coordinator;
    std::shared_ptr<GtkWebView> view;
    GtkWindow* window = nullptr;
    std::optional<app::testing::AppServicesScope> scope;
};

std::string queryValue(const std::string& text) {
    auto escaped = GText::adopt(g_uri_escape_string(text.c_str(), nullptr, FALSE));
    return escaped.get();
}

// A frame moves itself as the page's frames do, whatever the link rules say;
// the top window goes where the rules say, whichever frame moves it, and the
// answer that the rules keep in the app is the one shown.
TEST_F(DisplayFrameNavigation, FramesMoveThemselvesAndTheTopWindowGoesWhereTheRulesSay) {
    const auto a = [&](const std::string& path) { return siteA.url(path); };
    const auto b = [&](const std::string& path) { return siteB.url(path); };
    struct Case {
        const char* name;
        std::string page;          // of site A
        std::string frameAt = {};  // the address a frame reports at the end, `frameLoads` times
        int frameLoads = 1;
        const char* log = "b.log";  // the server that answers `request`, `times` times
        std::string request = {};
        int times = 1;
        std::vector<std::string> outside = {};
        std::string endsAt = {};  // the main view's address at the end, if not the page's
        std::string shows = {};   // the text of the answer the main view shows
    };
    const Case cases[] = {
        {"a frame of site B sets its location.href", "/host.html?frame=" + queryValue(b("/logged/frame.html?how=href")),
         b("/logged/frame.html?how=href&step=2"), 1, "b.log", "GET /logged/frame.html?how=href&step=2"},
        {"a frame of site B replaces its location",
         "/host.html?frame=" + queryValue(b("/logged/frame.html?how=replace")),
         b("/logged/frame.html?how=replace&step=2"), 1, "b.log", "GET /logged/frame.html?how=replace&step=2"},
        {"a frame of site B reloads itself", "/host.html?frame=" + queryValue(b("/logged/frame.html?how=reload")),
         b("/logged/frame.html?how=reload"), 2, "b.log", "GET /logged/frame.html?how=reload", 2},
        {"a frame of site B refreshes itself by its meta element",
         "/host.html?frame=" + queryValue(b("/logged/refresh.html")), b("/logged/frame.html?how=meta&step=2"), 1,
         "b.log", "GET /logged/frame.html?how=meta&step=2"},
        {"the site's own frame moves itself to site B",
         "/host.html?frame=" +
             queryValue(a("/logged/frame.html?how=href&to=" + queryValue(b("/logged/frame.html?how=on&step=2")))),
         b("/logged/frame.html?how=on&step=2"), 1, "b.log", "GET /logged/frame.html?how=on&step=2"},
        {"a form posted by script into a named frame", "/post-frame.html?to=" + queryValue(b("/logged/check.html")),
         b("/logged/check.html"), 1, "b.log", "POST /logged/check.html pareq=abc123"},
        {"the site's own form posted by script in a page with a frame of site B",
         "/own-post.html?frame=" + queryValue(b("/logged/frame.html?how=stay")),
         {},
         1,
         "a.log",
         "POST /logged/answer.html order=42",
         1,
         {},
         a("/logged/answer.html"),
         "POST order=42"},
        {"a frame of site B takes the top window to its own site",
         "/host.html?frame=" + queryValue(b("/top.html")),
         {},
         1,
         "b.log",
         {},
         1,
         {b("/elsewhere.html")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system->openedUrls.clear();
        std::filesystem::remove(folder / "a.log");
        std::filesystem::remove(folder / "b.log");
        ASSERT_TRUE(loadAndWait(a(c.page)));
        const std::string endsAt = c.endsAt.empty() ? a(c.page) : c.endsAt;
        const auto reported = [&] {
            const auto seen = framesSeen();
            return std::count(seen.begin(), seen.end(), c.frameAt) >= c.frameLoads;
        };
        // Whatever goes outside ends the wait at once.
        ASSERT_TRUE(spinUntil([&] {
            if (!system->openedUrls.empty() && system->openedUrls.size() >= c.outside.size()) return true;
            if (system->openedUrls.size() < c.outside.size()) return false;
            if (!settled() || view->url() != endsAt) return false;
            if (!c.frameAt.empty() && !reported()) return false;
            if (!c.shows.empty() && evaluate("document.getElementById('answer')?.textContent ?? ''").value != c.shows)
                return false;
            return c.request.empty() || served(c.log, c.request) >= c.times;
        })) << ::testing::PrintToString(system->openedUrls)
            << "\n"
            << ::testing::PrintToString(console->lines());
        ASSERT_TRUE(spinUntil([&] { return settled(); }));
        EXPECT_EQ(system->openedUrls, c.outside);
        EXPECT_EQ(view->url(), endsAt);
        if (!c.request.empty()) {
            EXPECT_EQ(served(c.log, c.request), c.times) << c.request;
        }
        if (!c.shows.empty()) {
            EXPECT_EQ(evaluate("document.getElementById('answer').textContent").value, c.shows);
            EXPECT_EQ(servedStartingWith(c.log, "GET /logged/answer.html"), 0) << "the answer is not asked for again";
        }
    }
}

// A frame of site B plants hints for the addresses the site is about to use,
// every 200 ms: the user's link, form and pop-up of the site work as they do
// without it.
TEST_F(DisplayFrameNavigation, HintsAFramePlantsAreNotTakenForTheSitesOwn) {
    const std::string urls =
        nlohmann::json{"sms:+15550100", siteA.url("/logged/answer.html"), siteA.url("/popup.html")}.dump();
    const std::string page =
        siteA.url("/site.html?frame=" + queryValue(siteB.url("/planter.html?urls=" + queryValue(urls))));
    struct Case {
        const char* name;
        const char* element;
        std::function<bool()> done;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the site's sms: link", "sms",
         [&] { return !system->openedUrls.empty() || consoleHas("navigationAction: cancelled a special link"); },
         [&] { EXPECT_EQ(system->openedUrls, std::vector<std::string>{"sms:+15550100"}); }},
        {"the site's own form post", "send",
         [&] {
             return settled() && view->url() == siteA.url("/logged/answer.html") &&
                    evaluate("document.getElementById('answer')?.textContent ?? ''").value != "";
         },
         [&] {
             EXPECT_EQ(evaluate("document.getElementById('answer').textContent").value, "POST order=42");
             EXPECT_EQ(servedStartingWith("a.log", "POST /logged/answer.html"), 1);
             EXPECT_EQ(servedStartingWith("a.log", "GET /logged/answer.html"), 0);
             EXPECT_TRUE(system->openedUrls.empty());
         }},
        {"the site's own pop-up", "open", [&] { return popup() && popup()->url() == siteA.url("/popup.html"); },
         [&] { EXPECT_FALSE(popup()->openedByForeignFrame()) << "the page's own window keeps the page's actions"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system->openedUrls.clear();
        std::filesystem::remove(folder / "a.log");
        std::filesystem::remove(folder / "b.log");
        ASSERT_TRUE(loadAndWait(page));
        // A few rounds of planting have been made.
        ASSERT_TRUE(spinUntil([&] { return served("b.log", "GET /logged/planted") >= 3; }));
        clickElement(c.element);
        ASSERT_TRUE(spinUntil(c.done)) << ::testing::PrintToString(console->lines());
        c.check();
        for (const auto& w : *layer->windows) w.webView->evaluateJavaScript("window.close()");
        ASSERT_TRUE(spinUntil([&] { return layer->windows->empty(); }));
    }
}

// A frame that moves its own subframe again and again stays in its frame; one
// that sends the top window out again and again reaches the browser only a
// few times.
TEST_F(DisplayFrameNavigation, AFramesWaysOutOfThePageAreBounded) {
    struct Case {
        const char* name;
        const char* what;
        std::size_t atLeast, atMost;
    } cases[] = {
        {"a frame moves its subframe 20 times", "sub", 0, 0},
        {"a frame sends the top window to its site 20 times", "top", 1,
         static_cast<std::size_t>(NavigationFrames::kMaxFrameExits)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system->openedUrls.clear();
        std::filesystem::remove(folder / "b.log");
        const std::string page =
            siteA.url("/host.html?frame=" + queryValue(siteB.url(std::string("/loop.html?what=") + c.what)));
        ASSERT_TRUE(loadAndWait(page));
        ASSERT_TRUE(spinUntil([&] { return served("b.log", "GET /logged/looped") >= 1 && settled(); }))
            << ::testing::PrintToString(system->openedUrls);
        EXPECT_GE(system->openedUrls.size(), c.atLeast);
        EXPECT_LE(system->openedUrls.size(), c.atMost) << ::testing::PrintToString(system->openedUrls);
        EXPECT_EQ(view->url(), page) << "the site stays";
        EXPECT_TRUE(questions().empty()) << "past the bound, nothing asks";
    }
    EXPECT_EQ(consoleCount("navigationAction: held "), 1) << "one line says why";
}

// The page's own script sends the top window to an address the rules send
// outside: it opens at once, whether or not its server ever answers.
TEST_F(DisplayFrameNavigation, ThePagesScriptNavigationOutOpensWithoutAServersAnswer) {
    DeadPort refusing(false), silent(true);
    ASSERT_NE(refusing.port(), 0);
    ASSERT_NE(silent.port(), 0);
    const struct {
        const char* name;
        std::string to;
    } cases[] = {
        {"the server refuses the connection", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/pay"},
        {"the server never answers", "http://127.0.0.1:" + std::to_string(silent.port()) + "/pay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system->openedUrls.clear();
        const std::string page =
            siteA.url("/own.html?frame=" + queryValue(siteB.url("/check.html")) + "&go=" + queryValue(c.to));
        ASSERT_TRUE(loadAndWait(page));
        evaluate("window.todo = 'go'");
        ASSERT_TRUE(spinUntil([&] { return !system->openedUrls.empty(); }))
            << ::testing::PrintToString(console->lines());
        ASSERT_TRUE(spinUntil([&] { return settled(); }));
        EXPECT_EQ(system->openedUrls, std::vector<std::string>{c.to});
        EXPECT_EQ(view->url(), page) << "the page stays";
    }
}

// Each of the user's clicks on a button whose handler sends the top window
// outside opens its own address, however many there are.
TEST_F(DisplayFrameNavigation, EachClickOfTheUserOnAButtonThatGoesOutOpensItsAddress) {
    const std::string out = siteB.url("/logged/out.html");
    const std::string page =
        siteA.url("/own.html?frame=" + queryValue(siteB.url("/check.html")) + "&out=" + queryValue(out));
    ASSERT_TRUE(loadAndWait(page));
    std::vector<std::string> expected;
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        clickElement("out");
        expected.push_back(out + "?n=" + std::to_string(n));
        ASSERT_TRUE(spinUntil([&] { return system->openedUrls.size() >= expected.size() && settled(); }))
            << ::testing::PrintToString(system->openedUrls) << "\n"
            << ::testing::PrintToString(console->lines());
    }
    EXPECT_EQ(system->openedUrls, expected);
    EXPECT_EQ(view->url(), page);
    EXPECT_FALSE(consoleHas("navigationAction: refused ")) << "the user's clicks are never bounded";
}

// An ad's refused special links spend nothing: the site's own script
// navigation and form post still load in the app, and its script checkout,
// form post and slow "Pay" button reach the payment provider outside.
TEST_F(DisplayFrameNavigation, AnAdsRefusedLinksSpendNothingAndTheSitesCheckoutGoesThrough) {
    const std::string provider = siteB.url("/logged/pay.html");
    struct Case {
        const char* name;
        const char* todo;  // what the page's script does, or "click <id>" for a real click
        std::string go;
        std::string action;
        // In the app: where the view ends, the request its server answers and
        // what the page shows; outside: the address opened.
        std::string endsAt, request, shows, opens;
    };
    const Case cases[] = {
        {"the site's script navigation", "go", siteA.url("/logged/answer.html?by=script"), "",
         siteA.url("/logged/answer.html?by=script"), "GET /logged/answer.html?by=script", "GET ", ""},
        {"the site's form posted by its script", "post", "", "", siteA.url("/logged/answer.html"),
         "POST /logged/answer.html order=42", "POST order=42", ""},
        {"the site's script checkout", "go", provider, "", "", "", "", provider},
        {"the site's order form posted to the provider", "post", "", provider, "", "", "", provider},
        {"the user's click on a Pay button that waits 1.5 s", "click pay", "", "", "", "", "", provider},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system->openedUrls.clear();
        std::filesystem::remove(folder / "a.log");
        std::filesystem::remove(folder / "b.log");
        std::string page =
            siteA.url("/own.html?frame=" + queryValue(siteB.url("/sms-ad.html")) + "&pay=" + queryValue(provider));
        if (!c.go.empty()) page += "&go=" + queryValue(c.go);
        if (!c.action.empty()) page += "&action=" + queryValue(c.action);
        ASSERT_TRUE(loadAndWait(page));
        ASSERT_TRUE(spinUntil([&] { return served("b.log", "GET /logged/spent") == 1 && settled(); }));
        // The ad's script links: no frame is certain for them and no press
        // of the user is behind them, so they are held, and nothing asks.
        EXPECT_TRUE(system->openedUrls.empty());
        EXPECT_TRUE(questions().empty());
        const std::string todo = c.todo;
        if (todo.starts_with("click ")) clickElement(todo.substr(6));
        else evaluate("window.todo = '" + todo + "'");
        if (c.opens.empty()) {
            ASSERT_TRUE(spinUntil([&] {
                return settled() && view->url() == c.endsAt &&
                       evaluate("document.getElementById('answer')?.textContent ?? ''").value == c.shows;
            })) << ::testing::PrintToString(console->lines());
            EXPECT_EQ(served("a.log", c.request), 1);
            EXPECT_TRUE(system->openedUrls.empty());
        } else {
            EXPECT_TRUE(spinUntil([&] { return !system->openedUrls.empty() && settled(); }))
                << ::testing::PrintToString(console->lines());
            EXPECT_EQ(system->openedUrls, std::vector<std::string>{c.opens});
            EXPECT_EQ(view->url(), page) << "the site stays";
        }
        EXPECT_TRUE(questions().empty());
    }
    EXPECT_EQ(consoleCount("navigationAction: held sms:+15550199 "), 1) << "one line a spell";
    EXPECT_EQ(notices->messages, std::vector<std::string>{"Not opened outside the app: a text message"})
        << "one notice a spell";
}

// An ad that nags without end, every 100 ms, raises no dialog: its special
// links and, past the bound, its top-window moves are held, the app's notice
// says so once, and meanwhile the site takes the user's real clicks.
TEST_F(DisplayFrameNavigation, AnAdThatNagsRaisesNoDialogAndTheSiteTakesTheUsersClicks) {
    const std::string out = siteB.url("/logged/out.html");
    struct Case {
        const char* name;
        const char* what;
        std::size_t opened;  // by the ad: its top-window moves within the bound
        const char* notice;
    };
    const Case cases[] = {
        {"an ad clicks an sms: link every 100 ms", "sms", 0, "Not opened outside the app: a text message"},
        {"an ad sends the top window outside every 100 ms", "top",
         static_cast<std::size_t>(NavigationFrames::kMaxFrameExits), "Not opened outside the app: 127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::filesystem::remove(folder / "b.log");
        const std::string page =
            siteA.url("/own.html?frame=" + queryValue(siteB.url(std::string("/nagger.html?what=") + c.what)) +
                      "&out=" + queryValue(out));
        ASSERT_TRUE(loadAndWait(page));
        const auto nagged = [&] {
            // Its links, or its moves of the top window as the rules decide
            // them (a held one may never reach the server).
            return served("b.log", "GET /logged/nag") + consoleCount("navigationAction twkExternal");
        };
        ASSERT_TRUE(spinUntil([&] { return nagged() >= 20 && noticeShown() == c.notice; }, 60))
            << noticeShown() << "\n"
            << ::testing::PrintToString(console->lines());
        EXPECT_EQ(system->openedUrls.size(), c.opened) << ::testing::PrintToString(system->openedUrls);
        EXPECT_TRUE(questions().empty()) << "nothing asks";
        // The site goes on: each real click reaches its button, while the ad
        // nags on, and opens the button's address. (A move of the top window
        // that the ad starts before the app has decided the button's replaces
        // it in the engine, as in any browser: then that click opens nothing,
        // and never the ad's address.)
        for (int n = 1; n <= 2; ++n) {
            const int before = nagged();
            clickElement("out");
            ASSERT_TRUE(spinUntil([&] { return evaluate("n").value == n && nagged() > before + 5; }))
                << ::testing::PrintToString(system->openedUrls);
        }
        ASSERT_TRUE(spinUntil([&] { return settled(); }));
        const std::vector<std::string> clicked{out + "?n=1", out + "?n=2"},
            opened(system->openedUrls.begin() + static_cast<long>(c.opened), system->openedUrls.end());
        if (c.what == std::string_view("sms")) {
            EXPECT_EQ(opened, clicked);
        } else {
            for (const auto& url : opened)
                EXPECT_TRUE(url == clicked[0] || url == clicked[1]) << ::testing::PrintToString(opened);
        }
        EXPECT_TRUE(questions().empty());
        // One notice and one line a spell; each of the user's two clicks
        // ends the spell, so what the ad has held after it is told again
        // (the notice once the one up has gone).
        EXPECT_GE(notices->messages.size(), 1u);
        EXPECT_LE(notices->messages.size(), 3u) << "one notice a spell";
        EXPECT_EQ(notices->messages, std::vector<std::string>(notices->messages.size(), c.notice));
        EXPECT_EQ(consoleCount("navigationAction: held "), 3) << "one line a spell";
        EXPECT_EQ(view->url(), page);
    }
}

// An ad that sends the top window outside and then back to the site's page
// (a new document) again and again opens the browser only a few times: the
// bound is the app's, not the document's.
TEST_F(DisplayFrameNavigation, AnAdThatBouncesTheTopWindowOpensTheBrowserOnlyAFewTimes) {
    const std::string page = siteA.url("/logged/bounce-host.html?ad=" + queryValue(siteB.url("/bouncer.html")));
    ASSERT_TRUE(loadAndWait(page));
    ASSERT_TRUE(spinUntil([&] { return servedStartingWith("a.log", "GET /logged/bounce-host.html") >= 7; }, 60))
        << ::testing::PrintToString(system->openedUrls);
    EXPECT_GE(system->openedUrls.size(), 1u);
    EXPECT_LE(system->openedUrls.size(), static_cast<std::size_t>(NavigationFrames::kMaxFrameExits))
        << ::testing::PrintToString(system->openedUrls);
    EXPECT_EQ(consoleCount("navigationAction: held "), 1) << "one line says why";
    EXPECT_TRUE(questions().empty());
}

// A frame's ways out that went uncounted: the window it opened and moves
// outside again and again (another web view), and a subframe of its own
// redirected again and again while the site's own slow page loads. Neither
// opens more than the bound's few; past the bound nothing asks.
TEST_F(DisplayFrameNavigation, AFramesWindowAndRedirectsOpenAtMostTheBound) {
    struct Case {
        const char* name;
        std::string frame;
        bool slowLoad;  // the user follows the site's link to a slow page of its own
        const char* done;
    };
    const Case cases[] = {
        {"an ad's window moved outside 40 times", siteB.url("/popup-mover.html?site=" + queryValue(siteA.url(""))),
         false, "GET /logged/moved"},
        {"an ad's subframe redirected 45 times while the site's slow page loads", siteB.url("/redirector.html"), true,
         "GET /logged/redirected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system->openedUrls.clear();
        std::filesystem::remove(folder / "b.log");
        const std::string page = siteA.url("/own.html?frame=" + queryValue(c.frame));
        ASSERT_TRUE(loadAndWait(page));
        if (c.slowLoad) {
            ASSERT_TRUE(spinUntil([&] { return servedStartingWith("b.log", "GET /files/redirect-to") >= 2; }));
            clickElement("slow");
            ASSERT_TRUE(spinUntil([&] { return settled() && view->url() == siteA.url("/files/slow?ms=5000"); }, 60))
                << ::testing::PrintToString(console->lines());
            EXPECT_GE(servedStartingWith("b.log", "GET /files/redirect-to"), 10)
                << "the redirects came while the slow page loaded";
        } else {
            ASSERT_TRUE(spinUntil([&] { return served("b.log", c.done) == 1; }, 60))
                << ::testing::PrintToString(console->lines());
        }
        EXPECT_LE(system->openedUrls.size(), static_cast<std::size_t>(NavigationFrames::kMaxFrameExits))
            << ::testing::PrintToString(system->openedUrls);
        EXPECT_TRUE(questions().empty());
        for (const auto& notice : notices->messages) EXPECT_EQ(notice, "Not opened outside the app: 127.0.0.1");
        for (const auto& w : *layer->windows) w.webView->evaluateJavaScript("window.close()");
        ASSERT_TRUE(spinUntil([&] { return layer->windows->empty(); }));
    }
}

// Past a bound an ad has spent, what frames or the page's own script start
// without the user is held, and nothing asks: no dialog takes the Return key
// or a click meant for the page. The app's own notice says what was held,
// naming the host the address goes to as the app reads it, never a user name
// made to read like one; and the user's press on the site's button opens
// what it asks for.
TEST_F(DisplayFrameNavigation, PastASpentBoundAddressesAreHeldWithANoticeAndAPressOpensThem) {
    const std::string provider = siteB.url("/logged/pay.html");
    const std::string out = siteB.url("/logged/out.html");
    // 596 bytes, most of them a user name that reads like a bank's address.
    std::string disguised = siteB.url("/logged/away.html");
    const std::string userName = "secure.bank.example.com-login-";
    disguised.insert(7, userName + std::string(596 - disguised.size() - userName.size() - 1, 'x') + "@");
    ASSERT_EQ(disguised.size(), 596u);
    struct Case {
        const char* name;
        std::string ad;
        const char* adDone;  // its server's line once it has tried every way out
        const char* press;   // the site's button the user presses after the notice
        std::string opens;   // what that opens; none: it is held, and the notice says so again
        int payWait = 500;   // how long Pay's handler waits before it goes, in milliseconds
    };
    const Case cases[] = {
        {"an ad sends the top window to its site 20 times; the user presses Pay, which waits 0.5 s",
         siteB.url("/loop.html?what=top"), "GET /logged/looped", "pay", provider},
        {"an ad sends the top window to an address whose user name reads like a host; the user presses a button "
         "that goes out at once",
         siteB.url("/sender.html?to=" + queryValue(disguised)), "GET /logged/sent", "out", out + "?n=1"},
        // The engine gives a handler that waits more than a second no press.
        {"an ad sends the top window to its site 20 times; the user presses Pay, which waits 1.5 s",
         siteB.url("/loop.html?what=top"), "GET /logged/looped", "pay", "", 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::filesystem::remove(folder / "b.log");
        const std::string page = siteA.url("/own.html?frame=" + queryValue(c.ad) + "&go=" + queryValue(provider) +
                                           "&pay=" + queryValue(provider) + "&payWait=" + std::to_string(c.payWait) +
                                           "&out=" + queryValue(out));
        ASSERT_TRUE(loadAndWait(page));
        // The ad stands where the question's Open button stood.
        evaluate(
            "document.querySelector('iframe').style.cssText = "
            "'position: fixed; top: 40px; left: 0; width: 195px; height: 66px; border: 0'");
        ASSERT_TRUE(spinUntil([&] { return noticeShown() == "Not opened outside the app: 127.0.0.1"; }, 60))
            << noticeShown() << "\n"
            << ::testing::PrintToString(notices->messages);
        ASSERT_TRUE(spinUntil([&] { return served("b.log", c.adDone) == 1 && settled(); }, 60))
            << ::testing::PrintToString(console->lines());
        // The ad's last moves may still wait for their decisions after its report.
        ASSERT_TRUE(waitUntilDecided());
        const auto bound = static_cast<std::size_t>(NavigationFrames::kMaxFrameExits);
        EXPECT_EQ(system->openedUrls.size(), bound) << ::testing::PrintToString(system->openedUrls);
        EXPECT_TRUE(questions().empty()) << "nothing asks";

        // The site's own script checkout past the bound is held too, with no
        // second notice.
        // (A navigation the page's script starts later would replace the
        // user's in the engine: the checkout is decided before the press.)
        // After the ad's bounces a busy machine takes a while to get to it,
        // as to the bounces before.
        const int decided = consoleCount("navigationAction twkExternal");
        evaluate("window.todo = 'go'");
        ASSERT_TRUE(spinUntil(
            [&] {
                return evaluate("window.todo").value == "" && consoleCount("navigationAction twkExternal") > decided &&
                       settled();
            },
            60))
            << ::testing::PrintToString(console->lines());
        EXPECT_EQ(system->openedUrls.size(), bound);
        // The key and the click a question took: Return, and a click where
        // its Open button stood (on the ad, as the user closes it). They
        // reach the page, and nothing opens.
        ASSERT_TRUE(desktop_test::sendKey(window, GDK_KEY_Return));
        ASSERT_TRUE(desktop_test::sendClick(window, kOpenButtonStoodAt.x, kOpenButtonStoodAt.y, 1));
        if (c.opens.empty()) {
            // Held again: the press is new, so the notice and the line say so
            // again rather than leave the user's press unanswered.
            const int before = consoleCount("navigationAction twkExternal");
            clickElement(c.press);
            ASSERT_TRUE(spinUntil([&] { return consoleCount("navigationAction twkExternal") > before && settled(); }))
                << ::testing::PrintToString(console->lines());
            EXPECT_EQ(system->openedUrls.size(), bound);
            EXPECT_EQ(notices->messages, std::vector<std::string>(2, "Not opened outside the app: 127.0.0.1"));
            EXPECT_EQ(consoleCount("navigationAction: held "), 2);
            EXPECT_TRUE(questions().empty());
            continue;
        }
        // The user's press opens what the site's button asks for, and only that.
        clickElement(c.press);
        ASSERT_TRUE(spinUntil([&] { return system->openedUrls.size() > bound && settled(); }))
            << ::testing::PrintToString(console->lines())
            << "\nclicks the page saw on its button: " << ::testing::PrintToString(evaluate("n").value);
        EXPECT_EQ(std::vector<std::string>(system->openedUrls.begin() + bound, system->openedUrls.end()),
                  std::vector<std::string>{c.opens});
        EXPECT_EQ(view->url(), page);
        EXPECT_TRUE(questions().empty());
        EXPECT_EQ(notices->messages, std::vector<std::string>{"Not opened outside the app: 127.0.0.1"})
            << "one notice a spell";
        EXPECT_EQ(consoleCount("navigationAction: held "), 1) << "one line a spell";
    }
}

// One real press of the user opens one address (outside, or a window of the
// app); what follows it without a new press, a held key's repeats included,
// meets the bound: in all at most one and the bound's few.
TEST_F(DisplayFrameNavigation, OnePressOpensOneAddressAndWhatFollowsMeetsTheBound) {
    const auto bound = static_cast<std::size_t>(NavigationFrames::kMaxFrameExits);
    const auto away = [&](const std::string& query) { return siteB.url("/logged/away.html?" + query); };
    struct Case {
        const char* name;
        const char* ad;
        std::function<void()> before;    // what happens before the user's press
        std::function<void()> press;     // the press
        std::function<bool()> done;      // the ad has done all it does
        std::vector<std::string> opens;  // what opens outside, when it is exact
        std::size_t windows = 0;         // the windows of the app left open
        // What opens outside when it is exactly one of these.
        std::vector<std::string> oneOf = {};
    };
    const Case cases[] = {
        {"a click in an ad that opens five windows at once and more on timers",
         "/clicker.html",
         [] {},
         [&] { clickSelector("iframe"); },
         [&] { return served("b.log", "GET /logged/clicked") == 1; },
         {away("c=0"), away("c=1"), away("c=2"), away("c=3")}},
        {"a click in an ad that opens a blank window of its own and sends it outside every 250 ms",
         "/window-mover.html",
         [] {},
         [&] { clickSelector("iframe"); },
         [&] { return served("b.log", "GET /logged/moved") == 1; },
         {},
         1},
        {"Space held 3 s after a click in an ad that opens a window on every key going down",
         "/keyer.html",
         [] {},
         [&] {
             clickSelector("iframe");
             ASSERT_TRUE(desktop_test::holdKey(
                 window, GDK_KEY_space, [&] { return served("b.log", "GET /logged/key") >= 40; }, 30))
                 << "the held key repeats";
         },
         [&] { return true; },
         {}},
        {"Space held 3 s after a click in a busy ad that opens a window on every key going down and leaves the key "
         "to the engine",
         "/busy-keyer.html",
         [] {},
         [&] {
             clickSelector("iframe");
             // The user's hold: 3 s, by which the X server has repeated the key
             // dozens of times.
             const auto from = std::chrono::steady_clock::now();
             desktop_test::holdKey(
                 window, GDK_KEY_space,
                 [&] { return std::chrono::steady_clock::now() - from >= std::chrono::seconds(3); }, 30);
         },
         // Every key it saw is through: the release comes after them.
         [&] { return served("b.log", "GET /logged/keyup") >= 1; },
         {}},
        {"a press in an ad that sends the top window outside twice 30 ms apart, past a bound it spent",
         "/double-mover.html",
         [&] {
             ASSERT_TRUE(spinUntil([&] { return served("b.log", "GET /logged/spent") == 1 && settled(); }, 60));
             ASSERT_EQ(system->openedUrls.size(), bound);
             system->openedUrls.clear();
         },
         [&] { clickSelector("iframe"); },
         // Both moves made (the ad says so after the second); their
         // decisions are waited for below. The engine may have replaced the
         // first by the second, so that one decision is all there is.
         [&] { return served("b.log", "GET /logged/pressed") == 1; },
         {},
         0,
         // The engine may replace the first move by the second before the
         // first is decided (the last navigation wins, as in a browser).
         {away("m=1"), away("m=2")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::filesystem::remove(folder / "b.log");
        const std::string page = siteA.url("/own.html?frame=" + queryValue(siteB.url(c.ad)));
        ASSERT_TRUE(loadAndWait(page));
        // The ad at the window's top right corner, clear of the site's
        // buttons and of the app's notice at the bottom.
        evaluate(
            "document.querySelector('iframe').style.cssText = "
            "'position: fixed; top: 0; right: 0; width: 120px; height: 100px; border: 0'");
        c.before();
        c.press();
        ASSERT_TRUE(spinUntil([&] { return c.done() && settled(); }, 60)) << ::testing::PrintToString(console->lines());
        ASSERT_TRUE(waitUntilDecided()) << ::testing::PrintToString(console->lines());
        if (!c.opens.empty()) {
            EXPECT_EQ(system->openedUrls, c.opens);
        } else if (!c.oneOf.empty()) {
            ASSERT_EQ(system->openedUrls.size(), 1u) << ::testing::PrintToString(system->openedUrls);
            EXPECT_NE(std::find(c.oneOf.begin(), c.oneOf.end(), system->openedUrls.front()), c.oneOf.end())
                << system->openedUrls.front();
        } else {
            EXPECT_GE(system->openedUrls.size() + layer->windows->size(), 1u) << "the press opens one";
            EXPECT_LE(system->openedUrls.size() + layer->windows->size(), 1 + bound)
                << ::testing::PrintToString(system->openedUrls);
        }
        EXPECT_EQ(layer->windows->size(), c.windows);
        EXPECT_TRUE(questions().empty());
        EXPECT_EQ(view->url(), page);
        for (const auto& w : *layer->windows) w.webView->evaluateJavaScript("window.close()");
        ASSERT_TRUE(spinUntil([&] { return layer->windows->empty(); }));
    }
}

// In a page without frames the engine says for sure that the page asked:
// each opening of one click of the user opens, whatever the bound says.
TEST_F(DisplayFrameNavigation, EveryOpeningOfOneClickOpensInAPageWithoutFrames) {
    const std::string out = siteB.url("/logged/out.html");
    const std::string page = siteA.url("/two-ways.html?out=" + queryValue(out));
    for (const char* button : {"windows", "mixed"}) {
        SCOPED_TRACE(button);
        restart();
        ASSERT_TRUE(loadAndWait(page));
        clickElement(button);
        ASSERT_TRUE(spinUntil([&] { return system->openedUrls.size() >= 2 && settled(); }))
            << ::testing::PrintToString(system->openedUrls) << "\n"
            << ::testing::PrintToString(console->lines());
        EXPECT_EQ(system->openedUrls, (std::vector<std::string>{out + "?one", out + "?two"}));
        EXPECT_TRUE(questions().empty());
        EXPECT_TRUE(notices->messages.empty());
        EXPECT_EQ(view->url(), page);
    }
}

// An ad that says its script is inside window.open and never that the call
// ended leaves the site's own pop-up the site's.
TEST_F(DisplayFrameNavigation, AFramesForgedCallReportLeavesTheSitesPopUpTheSites) {
    const std::string page = siteA.url("/own.html?frame=" + queryValue(siteB.url("/logged/call-forger.html")));
    for (const bool byUser : {false, true}) {
        SCOPED_TRACE(byUser ? "a real click" : "the page's script clicks");
        std::filesystem::remove(folder / "b.log");
        ASSERT_TRUE(loadAndWait(page));
        ASSERT_TRUE(spinUntil([&] { return served("b.log", "GET /logged/forged") == 1; }));
        if (byUser) clickElement("signin");
        else evaluate("window.todo = 'signin'");
        ASSERT_TRUE(spinUntil([&] { return popup() && popup()->url() == siteA.url("/popup.html"); }))
            << ::testing::PrintToString(console->lines());
        EXPECT_FALSE(popup()->openedByForeignFrame()) << "the page's own window keeps the page's actions";
        for (const auto& w : *layer->windows) w.webView->evaluateJavaScript("window.close()");
        ASSERT_TRUE(spinUntil([&] { return layer->windows->empty(); }));
    }
}

// The site's own sms: and mailto: links open, by a real click or its script's:
// while a sandboxed frame plants hints for the same sms: address that the
// engine refuses to follow, and when the link's own click handler takes 2.5 s.
TEST_F(DisplayFrameNavigation, TheSitesOwnSpecialLinksOpenPastPlantedHintsAndSlowHandlers) {
    struct Case {
        const char* name;
        const char* frame;
        const char* id;
        bool byUser;
        const char* opens;
    };
    const Case cases[] = {
        {"the sms: link, the page's script clicks", "/sandboxer.html", "sms", false, "sms:+15550100"},
        {"the sms: link, a real click", "/sandboxer.html", "sms", true, "sms:+15550100"},
        {"the slow mailto: link, the page's script clicks", "/sandboxer.html", "mail", false,
         "mailto:shop@example.test"},
        {"the slow mailto: link, a real click", "/sandboxer.html", "mail", true, "mailto:shop@example.test"},
        {"the sms: link past a frame's flood of hints, the page's script clicks", "/flooder.html", "sms", false,
         "sms:+15550100"},
        {"the sms: link past a frame's flood of hints, a real click", "/flooder.html", "sms", true, "sms:+15550100"},
        {"\"Call us\", whose handler sets a tel: address, a real click", "/check.html", "call", true, "tel:+15550123"},
        {"a mailto: link behind a tracker, a real click", "/check.html", "tracked", true, "mailto:track@example.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system->openedUrls.clear();
        std::filesystem::remove(folder / "b.log");
        const std::string page = siteA.url("/own.html?frame=" + queryValue(siteB.url(c.frame)));
        ASSERT_TRUE(loadAndWait(page));
        // A few rounds of planting have been made.
        if (std::string_view(c.frame) != "/check.html") {
            ASSERT_TRUE(spinUntil([&] { return served("b.log", "GET /logged/planted") >= 1; }));
        }
        if (c.byUser) clickElement(c.id);
        else evaluate(std::string("window.todo = '") + c.id + "'");
        EXPECT_TRUE(spinUntil([&] { return !system->openedUrls.empty() || !questions().empty(); }))
            << ::testing::PrintToString(console->lines());
        EXPECT_EQ(system->openedUrls, std::vector<std::string>{c.opens}) << ::testing::PrintToString(console->lines());
        EXPECT_TRUE(questions().empty());
    }
}

// A frame's window.print(), an ad's of another site or the site's own
// frame's, opens nothing: no dialog of the engine's comes up over the app
// (with a loop of its own, the page frozen under it), the console says so
// once, and the site takes the user's click as before.
TEST_F(DisplayFrameNavigation, AFramesPrintOpensNothingAndTheSiteTakesTheUsersClick) {
    const std::string out = siteB.url("/logged/out.html");
    struct Case {
        const char* name;
        const test_support::FixtureServer& frameSite;
        const char* log;  // the frame's server's
    };
    const Case cases[] = {
        {"an ad of another site", siteB, "b.log"},
        {"the site's own frame", siteA, "a.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::filesystem::remove(folder / c.log);
        // Each window that comes up from now on is written down and closed,
        // as the user's Cancel would: one of the engine's runs a loop of its
        // own, which would hold this test's loop until then. (Windows that
        // earlier tests of this process left are not this page's.)
        struct Watch {
            std::set<GtkWindow*> before;
            std::vector<std::string> others;
        } watch;
        GListModel* existing = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(existing); ++i) {
            auto* shown = GTK_WINDOW(g_list_model_get_item(existing, i));
            g_object_unref(shown);
            watch.before.insert(shown);
        }
        desktop_test::ScopedSource watcher(g_timeout_add(
            20,
            +[](gpointer data) -> gboolean {
                auto* w = static_cast<Watch*>(data);
                GListModel* windows = gtk_window_get_toplevels();
                std::vector<GtkWindow*> up;
                for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
                    auto* shown = GTK_WINDOW(g_list_model_get_item(windows, i));
                    g_object_unref(shown);
                    if (!w->before.contains(shown) && gtk_widget_get_visible(GTK_WIDGET(shown))) up.push_back(shown);
                }
                for (GtkWindow* shown : up) {
                    const char* title = gtk_window_get_title(shown);
                    w->others.push_back(std::string(title ? title : "(untitled)") + " (" + G_OBJECT_TYPE_NAME(shown) +
                                        ")");
                    // Hidden, not destroyed: the dialog's owner takes it down.
                    gtk_window_set_hide_on_close(shown, TRUE);
                    gtk_window_close(shown);
                }
                return G_SOURCE_CONTINUE;
            },
            &watch));
        const std::string page =
            siteA.url("/own.html?frame=" + queryValue(c.frameSite.url("/printer.html")) + "&out=" + queryValue(out));
        ASSERT_TRUE(loadAndWait(page));
        // The frame has made its three calls, and each has returned.
        EXPECT_TRUE(spinUntil([&] { return served(c.log, "GET /logged/printed?n=3") == 1; }, 60))
            << ::testing::PrintToString(console->lines());
        clickElement("out");
        EXPECT_TRUE(spinUntil([&] { return !system->openedUrls.empty(); }))
            << ::testing::PrintToString(console->lines());
        watcher.remove();
        EXPECT_EQ(watch.others, std::vector<std::string>{}) << "windows came up over the app's";
        EXPECT_EQ(system->openedUrls, std::vector<std::string>{out + "?n=1"});
        EXPECT_EQ(consoleCount("print: "), 1) << ::testing::PrintToString(console->lines());
        EXPECT_EQ(view->url(), page);
    }
}

// How many of the app's toasts `widget` shows now: each one drawn whose text
// is at least faintly seen (the host fades a box, or what it holds).
int toastsSeen(GtkWidget* widget) {
    if (!gtk_widget_get_mapped(widget)) return 0;
    if (g_strcmp0(gtk_widget_get_name(widget), app::kToastId) == 0) {
        GtkWidget* label = desktop_test::findWidget(widget, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
        double opacity = 1;
        for (GtkWidget* w = label; w && w != widget; w = gtk_widget_get_parent(w)) opacity *= gtk_widget_get_opacity(w);
        return label && opacity * gtk_widget_get_opacity(widget) > 0.05 ? 1 : 0;
    }
    int seen = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        seen += toastsSeen(child);
    return seen;
}

// The user types into the site's fields while an ad's moves of the top
// window are held every 100 ms: typing acts on the field alone, so the notice
// and the line are not said again for it, Space and Return in a field of
// several lines included; a click, Return in a field of one line (which
// submits) and Space or Return on a button act, and they are, once each. What
// the page does to the focus as a key goes down changes nothing. A notice is
// never drawn over one still up.
TEST_F(DisplayFrameNavigation, TypingBesideAnAdThatIsHeldSaysTheNoticeOnlyForPressesThatAct) {
    const std::string notice = "Not opened outside the app: 127.0.0.1";
    const std::string page = siteA.url("/field.html?frame=" + queryValue(siteB.url("/nagger.html?what=top")));
    ASSERT_TRUE(loadAndWait(page));
    // The most toasts seen at once, looked at every 20 ms.
    struct Watch {
        GtkWidget* window;
        int most = 0;
    } watch{GTK_WIDGET(window)};
    // Gone however the test ends: a failed wait must not leave it looking
    // into this frame once it has returned.
    desktop_test::ScopedSource watcher(g_timeout_add(
        20,
        +[](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            w->most = std::max(w->most, toastsSeen(w->window));
            return G_SOURCE_CONTINUE;
        },
        &watch));
    const auto decided = [&] { return consoleCount("navigationAction twkExternal"); };
    // Five more of the ad's moves decided (and held) from now.
    const auto fiveMoreHeld = [&] {
        const int from = decided();
        return spinUntil([&] { return decided() >= from + 5; }, 30);
    };
    const auto held = [&] { return consoleCount("navigationAction: held "); };
    ASSERT_TRUE(spinUntil([&] { return noticeShown() == notice; }, 60)) << ::testing::PrintToString(console->lines());
    EXPECT_EQ(system->openedUrls.size(), static_cast<std::size_t>(NavigationFrames::kMaxFrameExits));

    // A click into the field acts: said again, the notice once the one up has gone.
    clickElement("field");
    ASSERT_TRUE(spinUntil([&] { return evaluate("document.activeElement.id").value == "field"; }));
    ASSERT_TRUE(spinUntil([&] { return notices->messages.size() == 2; }, 30))
        << ::testing::PrintToString(notices->messages);
    ASSERT_TRUE(fiveMoreHeld());
    EXPECT_EQ(held(), 2);

    // Keys typed into an element that has the focus ("\n" is Return), each
    // once the page has the one before and one more of the ad's moves has
    // been held; then the presses among them that act.
    struct Case {
        const char* name;
        const char* element;
        const char* keys;
        int acts;
        const char* text;  // what the element then holds; none: not looked at
    };
    const Case cases[] = {
        {"letters into a field of one line", "field", "tarnwickshop1", 0, "tarnwickshop1"},
        {"words into a field of one line", "field", "tea for two for tea", 0, "tea for two for tea"},
        {"Return in a field of one line submits", "field", "\n", 1, nullptr},
        {"a gift message of two lines", "note", "for you\nwith love", 0, "for you\nwith love"},
        {"an editable block", "editor", "tea for\ntwo", 0, nullptr},
        {"Space on a button", "button", " ", 1, nullptr},
        {"Return on a button", "button", "\n", 1, nullptr},
        {"a field that takes the focus away as each key goes down", "shifty", "a b\nc", 0, nullptr},
        {"a field in a closed shadow tree", "boxed", "tea for two", 0, nullptr},
        {"words into a block the page makes a text box (role textbox)", "textbox", "tea for two", 0, "tea for two"},
        {"a search box the page makes (role searchbox)", "searchbox", "tea for two", 0, "tea for two"},
        {"a combo box the page makes (role combobox)", "combobox", "tea for two", 0, "tea for two"},
        {"two lines in a text box of several lines the page makes", "lines", "for you\nwith love", 0,
         "for you\nwith love"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string element = std::string("document.getElementById('") + c.element + "')";
        evaluate("(e => { if (e.value) e.value = ''; e.focus(); })(" + element + ")");
        ASSERT_TRUE(spinUntil([&] { return evaluate("document.activeElement.id").value == c.element; }));
        const int keysBefore = evaluate("window.keys").value.value_or(-1).get<int>();
        const int heldBefore = held();
        const std::size_t noticesBefore = notices->messages.size();
        const std::string keys = c.keys;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const int from = decided();
            const guint key = keys[i] == '\n' ? GDK_KEY_Return : static_cast<guint>(keys[i]);
            ASSERT_TRUE(desktop_test::sendKey(window, key));
            ASSERT_TRUE(spinUntil([&] {
                return evaluate("window.keys").value == keysBefore + static_cast<int>(i + 1) && decided() > from;
            })) << i;
        }
        ASSERT_TRUE(fiveMoreHeld());
        if (c.text) {
            EXPECT_EQ(evaluate("(e => 'value' in e ? e.value : e.textContent)(" + element + ")").value, c.text);
        } else if (std::string_view(c.element) == "boxed") {
            EXPECT_EQ(evaluate("window.boxedField.value").value, c.keys);
        } else if (std::string_view(c.element) == "editor") {
            EXPECT_EQ(evaluate(element + ".innerText.trim().split('\\n').filter((l) => l).join('|')").value,
                      "tea for|two");
        }
        EXPECT_EQ(held(), heldBefore + c.acts) << ::testing::PrintToString(console->lines());
        ASSERT_TRUE(spinUntil([&] { return notices->messages.size() >= noticesBefore + c.acts; }, 30))
            << ::testing::PrintToString(notices->messages);
        EXPECT_EQ(notices->messages.size(), noticesBefore + c.acts);
    }
    EXPECT_EQ(evaluate("window.presses").value, 2) << "the button was pressed by Space and by Return";
    watcher.remove();
    EXPECT_EQ(notices->messages, std::vector<std::string>(notices->messages.size(), notice));
    EXPECT_EQ(watch.most, 1) << "toasts seen at once";
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(view->url(), page);
}

// An ad that has spent the bound, and had the keyboard once (the user
// clicked it), tries to take the keyboard by script again and again. The
// keyboard stays where the user puts it, by a click or by Tab: typed into the
// site's field, 30 ms between keys, every key reaches the site's page and its
// field and its Return sends the site's form, whichever way the ad tries (its
// focus(), a click on a label of its own, select(), a frame of its own, a
// modal dialog, a form's check of its fields, a message asking the site); no
// key reaches the ad's page, and the ad's button is pressed only by the
// user's own keys in the ad, once each. A frame of another origin that the
// site itself gives the keyboard in answer to the user's click (its card
// form) keeps it, the ad beside it all along, and its form hears the user's
// keys within a second.
TEST_F(DisplayFrameNavigation, AnAdsScriptTakesNoKeysFromWhereTheUserPutThem) {
    const auto bound = static_cast<std::size_t>(NavigationFrames::kMaxFrameExits);
    const std::string typed = "hello world again";
    const auto field = [&] {
        const auto value = evaluate("document.getElementById('q').value").value;
        return value && value->is_string() ? value->get<std::string>() : std::string("(no field)");
    };
    // The presses of the ad's button, and the keys that reached its page, as the ad writes them down.
    const auto presses = [&] { return servedStartingWith("b.log", "GET /logged/pressed?"); };
    const auto keysInTheAd = [&] { return servedStartingWith("b.log", "GET /logged/key?"); };
    const auto clickIntoTheField = [&] {
        clickElement("q");
        ASSERT_TRUE(spinUntil([&] { return evaluate("document.activeElement.id").value == "q"; }));
    };
    // Keys sent one at a time, each once the one before has reached the
    // page: the field, or the ad had it taken them.
    const auto typeIntoField = [&](const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto before = field();
            const int inTheAd = keysInTheAd();
            ASSERT_TRUE(desktop_test::sendKey(window, static_cast<guint>(text[i])));
            ASSERT_TRUE(spinUntil([&] { return field() != before || keysInTheAd() > inTheAd; })) << "key " << i;
        }
        EXPECT_EQ(field(), text) << "opened outside: " << ::testing::PrintToString(system->openedUrls);
    };
    // What the row typed into the site's field, and the words typed beside
    // an ad that keeps trying to take the keyboard: a click into the field
    // once the ad has tried a few times, each key 30 ms after the one before
    // (as a quick typist's), and Return. Every key reaches the site's page
    // and the field holds every letter.
    std::string typedNow = typed;
    const std::string sentence = "the quick brown fox jumps over the lazy dog";
    const auto keysInTheSite = [&] { return evaluate("window.keys").value.value_or(-1).get<int>(); };
    // The caret put in the field by a click into it, or by a click on the
    // site's Find button (`throughFind`), whose handler puts it there.
    const auto typeBeside = [&](bool throughFind) {
        typedNow = sentence;
        if (throughFind) {
            clickElement("find");
            ASSERT_TRUE(spinUntil([&] { return evaluate("document.activeElement.id").value == "q"; }));
        } else {
            clickIntoTheField();
        }
        const auto tries = [&] { return servedStartingWith("b.log", "GET /logged/tried?"); };
        const int before = tries();
        ASSERT_TRUE(spinUntil([&] { return tries() >= before + 2; })) << "the ad is trying";
        const int heardBefore = keysInTheSite();
        const auto took = [&] { return servedStartingWith("b.log", "GET /logged/took?"); };
        const int tookBefore = took();
        for (const char key : sentence) {
            const gint64 next = g_get_monotonic_time() + 30 * G_USEC_PER_SEC / 1000;
            ASSERT_TRUE(desktop_test::sendKey(window, static_cast<guint>(key)));
            spinUntil([&] { return g_get_monotonic_time() >= next; });
        }
        const bool whole = spinUntil([&] { return field() == sentence; }, 5);
        EXPECT_TRUE(whole) << "the field holds \"" << field() << "\"; the view shows " << view->url().value_or("?")
                           << "; " << ::testing::PrintToString(console->lines());
        EXPECT_EQ(keysInTheSite() - heardBefore, static_cast<int>(sentence.size())) << "keys the site's page heard";
        EXPECT_EQ(keysInTheAd(), 0) << "keys that reached the ad's page";
        EXPECT_EQ(took(), tookBefore) << "times the ad's frame took the keyboard from the site's field";
        ASSERT_TRUE(desktop_test::sendKey(window, GDK_KEY_Return));
    };
    const auto typeBesideTheAd = [&] { typeBeside(false); };
    const auto spaceOnTheAdsButton = [&] {
        const auto before = view->userPresses();
        ASSERT_TRUE(desktop_test::sendKey(window, GDK_KEY_space));
        ASSERT_TRUE(spinUntil([&] { return presses() == 2; })) << "the ad's button was pressed by Space";
        EXPECT_EQ(view->userPresses(), before + 1) << "Space is a press that acts";
    };
    // The site's Pay button clicked: the site gives its card form's frame the
    // keyboard and the form's own script puts it on its field; the card's
    // number typed there, a key at a time, stays there, and Space never
    // presses Pay again. The engine lets a frame of another origin take the
    // keyboard by its own script only within the user's press or once the
    // user has pressed in that frame, and never lets its window be given the
    // keyboard before: a form given the keyboard after the click, by its
    // window, is one the user has typed in before (`typedInBefore`).
    const auto card = [&](const char* what) {
        const auto value = evaluate(std::string("window.card && window.card.") + what).value;
        return value.value_or(nlohmann::json());
    };
    const auto paid = [&] { return servedStartingWith("a.log", "GET /logged/paid?"); };
    const auto payAndTypeTheCard = [&](bool typedInBefore) {
        return [&, typedInBefore] {
            if (typedInBefore) {
                clickSelector("#card");
                ASSERT_TRUE(spinUntil([&] { return card("focused") == true; }));
                ASSERT_TRUE(desktop_test::sendKey(window, GDK_KEY_4));
                ASSERT_TRUE(spinUntil([&] { return card("number") == "4"; }));
            }
            clickElement("pay");
            ASSERT_TRUE(spinUntil([&] {
                return paid() == 1 && card("focused") == true && card("number") == "" &&
                       evaluate("document.activeElement.id").value == "card";
            })) << "the card's field never had the keyboard; the site's focus is on "
                << evaluate("document.activeElement.id").value.value_or("?") << "; the card said "
                << evaluate("JSON.stringify(window.card)").value.value_or("?");
            // A frame given the keyboard by a script asks the site's page
            // whether that was the site's gift, and keeps the keys that come
            // before the answer (a few ms, more on a busy machine) from its
            // page. The user's Shift, pressed again until the form hears one,
            // waits for that answer as a glance at the form before typing does.
            // A form that stays deaf for a second has lost the user's keys.
            bool heard = false;
            const gint64 from = g_get_monotonic_time();
            while (!heard && g_get_monotonic_time() - from < G_USEC_PER_SEC) {
                const auto keys = card("keys");
                ASSERT_TRUE(desktop_test::sendKey(window, GDK_KEY_Shift_L));
                heard = spinUntil([&] { return card("keys") != keys; }, 0.1);
            }
            ASSERT_TRUE(heard) << "no key reached the card form within " << (g_get_monotonic_time() - from) / 1000
                               << " ms; the card said " << evaluate("JSON.stringify(window.card)").value.value_or("?");
            const std::string number = "4242 4242";
            for (std::size_t i = 0; i < number.size(); ++i) {
                ASSERT_TRUE(desktop_test::sendKey(window, static_cast<guint>(number[i])));
                ASSERT_TRUE(spinUntil([&] { return card("number") == number.substr(0, i + 1) || paid() > 1; }))
                    << "key " << i << ": the card holds " << card("number") << "; Pay pressed " << paid()
                    << " times; the site's focus is on " << evaluate("document.activeElement.id").value.value_or("?");
            }
            EXPECT_EQ(card("number"), number);
            EXPECT_EQ(evaluate("window.cardSourceKnown").value, true) << "the frame's window is the one the site has";
            EXPECT_EQ(paid(), 1) << "Pay was pressed by the user's click alone";
            EXPECT_EQ(keysInTheAd(), 0);
        };
    };
    struct Case {
        const char* name;
        const char* how;             // how the ad takes the keyboard
        std::function<void()> then;  // what the user does after clicking the ad once
        int presses;                 // of the ad's button, the click included
        bool searched;               // the site's form was sent with what was typed
        // The site's page and what its query says besides the ad.
        const char* page = "/search.html";
        std::string query = "";
        bool clicksTheAd = true;  // the user clicks the ad once first
    };
    const std::string cardForm = "http://localhost:" + std::to_string(siteB.port()) + "/card.html";
    const Case cases[] = {
        {"a click into the site's field, the words typed and Return", "focus",
         [&] {
             clickIntoTheField();
             typeIntoField(typed);
             ASSERT_TRUE(desktop_test::sendKey(window, GDK_KEY_Return));
         },
         1, true},
        {"Space on the ad's button, which the user's click put the keyboard on", "focus", spaceOnTheAdsButton, 2,
         false},
        {"a click into the site's field, Tab onto the ad's button and Space", "focus",
         [&] {
             clickIntoTheField();
             ASSERT_TRUE(desktop_test::sendKey(window, GDK_KEY_Tab));
             ASSERT_TRUE(spinUntil([&] { return evaluate("document.activeElement.nodeName").value == "IFRAME"; }));
             spaceOnTheAdsButton();
         },
         2, false},
        {"beside an ad that clicks the label around a field of its own", "label", typeBesideTheAd, 1, true},
        {"beside an ad that clicks a label for a field of its own", "labelFor", typeBesideTheAd, 1, true},
        {"beside an ad that calls select() on a field of its own", "select", typeBesideTheAd, 1, true},
        {"beside an ad whose own frame clicks the label of its field", "grandchild", typeBesideTheAd, 1, true},
        {"beside an ad that shows a modal dialog afresh every 50 ms", "dialog", typeBesideTheAd, 1, true},
        {"beside an ad that checks and tells its form's fields every 50 ms", "validity", typeBesideTheAd, 1, true},
        {"beside an ad the user never clicked that asks the site for the keyboard every 100 ms", "ask", typeBesideTheAd,
         0, true, "/search.html", "", false},
        {"after a click on the site's Find button, which puts the caret in the site's field, beside an ad the user "
         "never clicked that asks the site for the keyboard every 100 ms",
         "ask", [&] { typeBeside(true); }, 0, true, "/search.html", "", false},
        {"beside an ad that closes its modal dialog and shows it modal again every 50 ms", "dialogAgain",
         typeBesideTheAd, 1, true},
        {"beside an ad that closes its dialog and shows it again every 50 ms", "dialogShow", typeBesideTheAd, 1, true},
        {"beside an ad that hides its popover with an autofocused field and shows it again every 50 ms", "popover",
         typeBesideTheAd, 1, true},
        {"beside an ad that toggles its popover with an autofocused field off and on every 50 ms", "togglePopover",
         typeBesideTheAd, 1, true},
        {"beside an ad that hides its popover and clicks the button whose popover target it is every 50 ms",
         "popoverTarget", typeBesideTheAd, 1, true},
        {"beside an ad that clicks its form's submit button with a required field empty every 50 ms", "submit",
         typeBesideTheAd, 1, true},
        {"beside an ad that dispatches a click event it made on the label around its field every 20 ms", "labelEvent",
         typeBesideTheAd, 1, true},
        {"beside an ad that dispatches a click event it made on a label in a closed shadow tree every 20 ms",
         "shadowLabel", typeBesideTheAd, 1, true},
        // The card form is of a third origin, neither the site's nor the ad's.
        {"a click on the site's Pay button, whose handler gives its card form's frame the keyboard", "focus",
         payAndTypeTheCard(false), 1, false, "/pay.html", "&give=element&form=" + queryValue(cardForm)},
        {"a click on the site's Pay button, which loads its card form afresh and gives the form's window the "
         "keyboard once it has loaded",
         "focus", payAndTypeTheCard(true), 1, false, "/pay.html", "&give=window&form=" + queryValue(cardForm)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::filesystem::remove(folder / "a.log");
        std::filesystem::remove(folder / "b.log");
        const std::string page = siteA.url(
            c.page + ("?frame=" + queryValue(siteB.url(std::string("/grabber.html?spend=3&how=") + c.how))) + c.query);
        ASSERT_TRUE(loadAndWait(page));
        // The ad at the window's top right corner, clear of the site's field.
        evaluate(
            "document.querySelector('iframe').style.cssText = "
            "'position: fixed; top: 0; right: 0; width: 120px; height: 100px; border: 0'");
        ASSERT_TRUE(spinUntil([&] { return served("b.log", "GET /logged/spent") == 1 && settled(); }, 60));
        ASSERT_TRUE(waitUntilDecided());
        ASSERT_EQ(system->openedUrls.size(), bound) << ::testing::PrintToString(system->openedUrls);
        // The user's click on the ad opens one address, as a press may.
        if (c.clicksTheAd) {
            clickSelector("iframe");
            ASSERT_TRUE(spinUntil([&] { return presses() == 1; }));
        }
        typedNow = typed;
        c.then();
        std::string words = typedNow;
        std::replace(words.begin(), words.end(), ' ', '+');
        const std::string search = "GET /logged/search?q=" + words;
        if (c.searched && !spinUntil([&] { return served("a.log", search) == 1; })) {
            ADD_FAILURE() << "the site's form was not sent with " << typedNow << "; the site heard "
                          << ::testing::PrintToString(readLines(folder / "a.log"));
            continue;
        }
        ASSERT_TRUE(waitUntilDecided());
        EXPECT_EQ(presses(), c.presses);
        std::vector<std::string> opened;
        for (int n = 1; n <= c.presses; ++n)
            opened.push_back(siteB.url("/logged/away.html?press=" + std::to_string(n)));
        EXPECT_EQ(std::vector<std::string>(system->openedUrls.begin() + bound, system->openedUrls.end()), opened);
        EXPECT_EQ(consoleCount("navigationAction: held "), 0) << "nothing was tried past the bound";
        EXPECT_TRUE(questions().empty());
    }
}

// A card typed into a split payment form: three frames of the provider's
// origin, the number, the expiry and the code. The user clicks into the
// number and types the whole card; as each field is full the keyboard
// passes on to the next frame, by the provider's own script or by the
// site's script acting on the full field's message, as such forms are
// built. Every digit lands in the field the form means it for, typed
// quickly or slowly, each frame hearing its own keys alone; an ad beside,
// which the user clicked once and which puts the keyboard on its button
// every 20 ms, takes none of it.
TEST_F(DisplayFrameNavigation, ASplitCardFormPassesTheKeyboardOnFromFieldToField) {
    struct Way {
        const char* name;
        const char* how;
    };
    const Way ways[] = {
        {"the site gives the next frame the keyboard and posts it a message, on which it takes it", "site"},
        {"the site only posts the next frame a message, on which it takes it", "message"},
        {"the full field's frame puts the keyboard on the next frame's field itself", "sibling"},
        {"the full field's frame posts the next frame a message, on which it takes it", "post"},
        {"the site only gives the next frame the keyboard, whose window puts it on its field", "give"},
    };
    const std::string form = "http://localhost:" + std::to_string(siteB.port()) + "/card-field.html";
    const std::string digits = "42424242424242421229123";
    const auto fields = [&] { return evaluate("JSON.stringify(window.fields)").value.value_or("?"); };
    const auto said = [&](const std::string& what) { return evaluate("window.fields." + what).value; };
    const std::string ad = queryValue(siteB.url("/grabber.html?how=focus"));
    // What the ad writes down: the presses of its button, each time its
    // frame got the keyboard, and the keys that reached it.
    const auto adSaw = [&](const char* what) {
        return servedStartingWith("b.log", std::string("GET /logged/") + what);
    };
    for (const auto& way : ways) {
        for (const int gapMs : {30, 100}) {
            SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(gapMs) + " ms between keys");
            const std::string page =
                siteA.url("/split.html?how=" + std::string(way.how) + "&gap=" + std::to_string(gapMs) +
                          "&form=" + queryValue(form) + "&ad=" + ad);
            ASSERT_TRUE(loadAndWait(page));
            ASSERT_TRUE(spinUntil([&] {
                return evaluate("['number', 'expiry', 'code'].every((name) => name in window.fields)").value == true;
            })) << fields();
            const int pressed = adSaw("pressed?"), tookByTheClick = adSaw("took?");
            clickSelector("#ad");
            ASSERT_TRUE(
                spinUntil([&] { return adSaw("pressed?") == pressed + 1 && adSaw("took?") == tookByTheClick + 1; }));
            const int keysInTheAd = adSaw("key?");
            clickSelector("#number");
            const int took = adSaw("took?");
            ASSERT_TRUE(spinUntil([&] { return said("number.focused") == true; })) << fields();
            for (const char key : digits) {
                const gint64 next = g_get_monotonic_time() + gapMs * G_USEC_PER_SEC / 1000;
                ASSERT_TRUE(desktop_test::sendKey(window, static_cast<guint>(key)));
                spinUntil([&] { return g_get_monotonic_time() >= next; });
            }
            const bool whole = spinUntil(
                [&] {
                    return said("number.value") == "4242424242424242" && said("expiry.value") == "1229" &&
                           said("code.value") == "123";
                },
                5);
            EXPECT_TRUE(whole) << "the frames said " << fields();
            EXPECT_EQ(said("number.keys"), 16) << fields();
            EXPECT_EQ(said("expiry.keys"), 4) << fields();
            EXPECT_EQ(said("code.keys"), 3) << fields();
            EXPECT_EQ(said("code.focused"), true) << "the keyboard ends in the code's field";
            EXPECT_EQ(adSaw("key?"), keysInTheAd) << "keys that reached the ad";
            EXPECT_EQ(adSaw("took?"), took) << "times the ad's frame took the keyboard from the card";
        }
    }
}

}  // namespace
