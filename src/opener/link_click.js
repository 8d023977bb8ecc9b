// Sends clicks on web, mail and phone links that would open a new window (target "_blank", or
// Ctrl or Shift held) to the host, which hands them to the user's own programs. The shell runs
// this inside a function of its own at the start of every document, before any script of the
// page, so the listener below is the first bubbling listener on the window.
'use strict';

// Taken before the page can replace them.
const NodeType = Node;
const UrlType = URL;
const getAttribute = Element.prototype.getAttribute;
const OPENED_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

window.addEventListener('click', function (event) {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;

  // The composed path reaches into open shadow roots, innermost target first.
  let link = null;
  for (const entry of event.composedPath()) {
    if (entry instanceof NodeType && entry.nodeName.toUpperCase() === 'A') {
      link = entry;
      break;
    }
  }
  if (link === null) return;

  // The attribute, not the resolved property: an empty href resolves to the document itself.
  const written = getAttribute.call(link, 'href');
  if (written === null || written === '' || !link.href) return;
  if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;

  // A link that does not parse throws here, and the click goes on as the page has it.
  const url = new UrlType(link.href);
  if (!OPENED_SCHEMES.includes(url.protocol)) return;

  event.preventDefault();
  // Not awaited: a refusal shows only as an unhandled rejection in the console.
  window.__TAVREL__.invoke('plugin:opener|open_url', { url: url.href });
});
