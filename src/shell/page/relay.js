// The shell's relay, in a script world of its own, top frame only. It is the only script that can
// reach the host (the backend's way in is open to this world alone), and the only one that holds
// the run's bridge key: no script of the page's world can read it. It forwards the page API's
// requests together with the key and the URL of the document that sent them, read here at the
// moment of sending, so that neither the page's code nor a later navigation can change what the
// host is told.
(function () {
  'use strict';
  // The shell substitutes the run's bridge key when it creates the web view.
  const KEY = '__TAVREL_BRIDGE_KEY__';
  // The backend substitutes a function that posts a text to the host and returns a promise of the
  // host's reply text; the promise is rejected for a request the host drops.
  const postToHost = __TAVREL_POST_TO_HOST__;
  const REQUEST_EVENT = 'tavrel-bridge-request';
  const REPLY_EVENT = 'tavrel-bridge-reply';
  const HOST_EVENT = 'tavrel-bridge-event';

  // Requests of one task travel as one message, marked and separated by BATCH. The host answers
  // the message with the replies that are ready once it has handled them all (joined by BATCH, in
  // any order); a call answered later comes back on its own through __tavrelReply, named by this
  // document's token, so that a reply meant for a document that is gone reaches no other.
  const BATCH = '\x1e';
  const LONE_SURROGATE = /\p{Cs}/u;
  const TOKEN = Array.from(crypto.getRandomValues(new Uint32Array(4)),
      function (word) { return word.toString(16).padStart(8, '0'); }).join('');
  let queued = null;

  function deliver(reply) {
    document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: reply }));
  }

  function deliverAll(replies) {
    for (const reply of replies.split(BATCH)) {
      if (reply !== '') deliver(reply);
    }
  }

  // One string, each part but the last ended by a line break (which neither a token, a key nor a
  // serialised URL holds): the key, the URL of the document when the requests were made, then
  // the request text. A batch puts its mark and the document's token in front.
  function post(head, url, text, answered) {
    postToHost(head + KEY + '\n' + url + '\n' + text).then(
      function (reply) {
        if (typeof reply === 'string') answered(reply);
      },
      // The host rejects only requests it drops on purpose; those get no answer of any kind.
      function () {});
  }

  function flush() {
    const batch = queued;
    if (batch === null) return;
    queued = null;
    if (batch.texts.length === 1) {
      post('', batch.url, batch.texts[0], deliver);
      return;
    }
    post(BATCH + TOKEN + '\n', batch.url, batch.texts.join(BATCH), deliverAll);
  }

  document.addEventListener(REQUEST_EVENT, function (event) {
    const message = event.detail;
    if (typeof message !== 'string') return;
    // Read here, when the page makes the request: a URL changed by history.pushState later in
    // the task is a new batch's.
    const url = document.URL;
    if (queued !== null && queued.url !== url) flush();
    // A text that holds the separator cannot share a message, nor can one with a lone surrogate,
    // which the conversion to UTF-8 does not keep whole: each goes on its own.
    if (message.indexOf(BATCH) !== -1 || LONE_SURROGATE.test(message)) {
      post('', url, message, deliver);
      return;
    }
    if (queued === null) {
      queued = { url: url, texts: [] };
      queueMicrotask(flush);
    }
    queued.texts.push(message);
  });

  // The host calls these in this world: host events, and batch replies that came later than
  // their batch.
  Object.defineProperty(window, '__tavrelDeliver', {
    value: function (text) {
      document.dispatchEvent(new CustomEvent(HOST_EVENT, { detail: text }));
    },
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, '__tavrelReply', {
    value: function (token, text) {
      if (token === TOKEN && typeof text === 'string') deliver(text);
    },
    writable: false,
    configurable: false,
  });
})();
