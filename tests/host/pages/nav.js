// Ways a page could leave its own origin, each tried with the given URL:
// a link into a new window, window.open, an iframe and the top frame's own
// location (last, as it would replace this page).
window.tryToLeave = (url) => {
  const link = document.getElementById('blank-link');
  link.href = url;
  link.click();
  const opened = window.open(url);
  const frame = document.createElement('iframe');
  frame.src = url;
  document.body.appendChild(frame);
  window.location.href = url;
  return { opened: opened !== null };
};
