(function () {
  'use strict';
  // The message frame's own script: it reports clicked links, asks the page
  // for remote images and shows each image's outcome, takes in the rest
  // of a long body the page sends in parts, and tells the page where the
  // reader is (so that the frame that replaces it can open at that place). Its exact text is
  // hashed into both content policies, so it is the only script that runs.
  var script = document.currentScript;
  var token = script ? script.getAttribute('data-token') || '' : '';
  var imageMap = new Map();

  function postToParent(message) {
    message.token = token;
    window.parent.postMessage(message, '*');
  }

  function parsePositiveInt(value) {
    var n = parseInt(value == null ? '' : String(value), 10);
    return isFinite(n) && n > 0 ? n : undefined;
  }

  // The scheme as the URL parser reads it (any letter case); '' for a
  // relative or unparsable href.
  function schemeOf(href) {
    try {
      return new URL(href).protocol;
    } catch (error) {
      return '';
    }
  }

  // Every link click is cancelled: the frame never navigates. Web and mail
  // links are handed to the page with the href as written. A #fragment is
  // cancelled too: this document takes its base address from the page, so
  // the fragment names the page's address, not a place in the message (whose
  // ids the sanitiser has removed), and following it loads another document
  // into the frame.
  function onLinkClick(event) {
    var target = event.target;
    var element = target && target.nodeType === 1 ? target : target && target.parentElement;
    var link = element && element.closest ? element.closest('a') : null;
    if (!link) return;
    var href = link.getAttribute('href') || '';
    event.preventDefault();
    event.stopPropagation();
    if (event.type !== 'click') return;
    var scheme = schemeOf(href);
    if (scheme === 'mailto:') postToParent({ type: 'compose-email', url: href });
    else if (scheme === 'http:' || scheme === 'https:') postToParent({ type: 'open-external-url', url: href });
  }
  document.addEventListener('click', onLinkClick, true);
  document.addEventListener('auxclick', onLinkClick, true);

  function removeClasses(img) {
    img.classList.remove('remote-image-loading', 'remote-image-blocked', 'remote-image-error');
  }

  function markLoading(img) {
    img.setAttribute('data-remote-state', 'loading');
    img.alt = 'loading image...';
    img.removeAttribute('src');
    removeClasses(img);
    img.classList.add('remote-image-loading');
    if (parsePositiveInt(img.getAttribute('width')) === undefined) img.style.minWidth = '120px';
    if (parsePositiveInt(img.getAttribute('height')) === undefined) img.style.minHeight = '40px';
  }

  // A refused image shows the message's own alt text in its place; one
  // without (a tracking pixel, as a rule) leaves only its empty box.
  function markBlocked(img) {
    img.setAttribute('data-remote-state', 'blocked');
    var alt = img.getAttribute('data-remote-alt') || '';
    img.alt = alt;
    img.removeAttribute('src');
    removeClasses(img);
    img.style.minWidth = '';
    img.style.minHeight = '';
    img.style.opacity = alt === '' ? '0' : '';
  }

  function markError(img, reason) {
    img.setAttribute('data-remote-state', 'error');
    img.alt = reason || 'image failed';
    img.removeAttribute('src');
    img.classList.remove('remote-image-loading', 'remote-image-blocked');
    img.classList.add('remote-image-error');
    if (!img.getAttribute('width')) img.style.minWidth = '120px';
    if (!img.getAttribute('height')) img.style.minHeight = '40px';
  }

  function markLoaded(img, dataUrl) {
    img.setAttribute('data-remote-state', 'loaded');
    removeClasses(img);
    img.style.minWidth = '';
    img.style.minHeight = '';
    img.src = dataUrl;
  }

  // Every image that carries data-remote-src, in document order, counts
  // towards the request ids, also one with an empty value.
  var imageCount = 0;
  function requestImage(img) {
    var i = imageCount;
    imageCount += 1;
    var url = img.getAttribute('data-remote-src') || '';
    if (!url) return;
    var id = 'remote-img-' + i + '-' + (Math.random().toString(36).slice(2) || '0');
    // The message's own style, before the loading box adds its sizes.
    var request = { type: 'fetch-remote-image', imgId: id, url: url, styleHint: img.getAttribute('style') || '' };
    var width = parsePositiveInt(img.getAttribute('width'));
    var height = parsePositiveInt(img.getAttribute('height'));
    if (width !== undefined) request.width = width;
    if (height !== undefined) request.height = height;
    img.setAttribute('data-remote-img-id', id);
    // The message's alt text, which the loading box replaces for a while.
    if (!img.hasAttribute('data-remote-alt')) img.setAttribute('data-remote-alt', img.getAttribute('alt') || '');
    imageMap.set(id, img);
    markLoading(img);
    postToParent(request);
  }

  function requestImagesIn(root) {
    if (root.nodeType !== 1) return;
    if (root.localName === 'img' && root.hasAttribute('data-remote-src')) requestImage(root);
    var images = root.querySelectorAll('img[data-remote-src]');
    for (var i = 0; i < images.length; i += 1) requestImage(images[i]);
  }

  var initial = document.querySelectorAll('img[data-remote-src]');
  for (var k = 0; k < initial.length; k += 1) requestImage(initial[k]);

  // A long body arrives in parts after this document: each is sanitised
  // HTML of its own, parsed into the element the body goes on in (where
  // this script stands: the body, or the container the document ended in).
  // An "open" part is a container's empty element, which the parts after
  // it go into until its "close".
  var insertInto = script && script.parentNode ? script.parentNode : document.body;
  function addPart(data) {
    if (data.kind === 'close') {
      if (insertInto !== document.body && insertInto.parentNode) insertInto = insertInto.parentNode;
      return;
    }
    if ((data.kind !== 'nodes' && data.kind !== 'open') || typeof data.html !== 'string') return;
    var last = insertInto.lastChild;
    insertInto.insertAdjacentHTML('beforeend', data.html);
    var node = last ? last.nextSibling : insertInto.firstChild;
    for (; node; node = node.nextSibling) requestImagesIn(node);
    if (data.kind === 'open' && insertInto.lastElementChild) insertInto = insertInto.lastElementChild;
    widenSoon();
  }

  // A body a little wider than the frame (a newsletter laid out for 600
  // pixels in a narrower reading pane) is scaled down to the frame's width,
  // its text still text; one much wider keeps its own size and scrolls
  // sideways. The factor is measured anew when the frame changes size and
  // when the body grows (a part arrives, an image loads).
  var FIT_AT_LEAST = 0.75;
  var root = document.documentElement;
  var fitDue = false;
  // The document's scroll width when the factor was last measured.
  var fittedWidth = 0;
  function fitWidth() {
    fitDue = false;
    var body = document.body;
    if (!body) return;
    body.style.zoom = '';
    // The body's content beside the room the body has (engines differ in
    // whether the frame's scroll width counts the margins after it), then
    // what still overflows the frame once scaled.
    var factor = body.scrollWidth > body.clientWidth ? body.clientWidth / body.scrollWidth : 1;
    if (factor < 1 && factor >= FIT_AT_LEAST) body.style.zoom = String(factor);
    for (var round = 0; round < 2 && factor >= FIT_AT_LEAST && root.scrollWidth > root.clientWidth; round += 1) {
      factor *= root.clientWidth / root.scrollWidth;
      body.style.zoom = String(factor);
    }
    if (factor < FIT_AT_LEAST) factor = 1;
    body.style.zoom = factor === 1 ? '' : String(factor);
    body.setAttribute('data-fit', String(factor));
    fittedWidth = root.scrollWidth;
  }
  function fitSoon() {
    if (fitDue) return;
    fitDue = true;
    requestAnimationFrame(fitWidth);
  }
  // After parts arrive: measured anew, at the next frame, only when they
  // made the body wider than it was when last measured. Every measuring
  // lays the whole body out again two or three times, which for a long
  // body in many parts costs more than taking the parts in.
  var widenDue = false;
  function widenSoon() {
    if (widenDue || fitDue) return;
    widenDue = true;
    requestAnimationFrame(function () {
      widenDue = false;
      if (!fitDue && root.scrollWidth > fittedWidth) fitWidth();
    });
  }
  window.addEventListener('resize', fitSoon);
  window.addEventListener('load', fitSoon);
  document.addEventListener('load', fitSoon, true);
  fitWidth();

  // The scroll position, at most ten times a second.
  var placeDue = false;
  window.addEventListener(
    'scroll',
    function () {
      if (placeDue) return;
      placeDue = true;
      setTimeout(function () {
        placeDue = false;
        postToParent({ type: 'scrolled', x: window.scrollX, y: window.scrollY });
      }, 100);
    },
    { passive: true },
  );

  window.addEventListener('message', function (event) {
    if (event.source !== window.parent) return;
    var data = event.data;
    if (!data || typeof data !== 'object') return;
    if (data.type === 'scroll-to' && token && data.token === token) {
      window.scrollTo(Number(data.x) || 0, Number(data.y) || 0);
      return;
    }
    if ((data.type === 'body-part' || data.type === 'body-end') && token && data.token === token) {
      if (data.type === 'body-part') addPart(data);
      else postToParent({ type: 'body-complete' });
      return;
    }
    if (data.type !== 'remote-image-result' || !data.imgId) return;
    var id = String(data.imgId);
    var target = imageMap.get(id);
    if (!target || !target.isConnected) {
      target = null;
      var all = document.querySelectorAll('img[data-remote-img-id]');
      for (var j = 0; j < all.length; j += 1) {
        if (all[j].getAttribute('data-remote-img-id') === id) {
          target = all[j];
          break;
        }
      }
    }
    if (!target) return;
    if (data.ok === true && data.dataUrl) markLoaded(target, String(data.dataUrl));
    else if (data.blocked === true) markBlocked(target);
    else markError(target, data.reason ? String(data.reason) : '');
    imageMap.delete(id);
  });
})();
