// The splitter drag between the folder pane and the message list: a press
// records where it started, every move of the pointer in the window sets
// the folder pane's width within its limits, a release anywhere ends it.
export const MIN_FOLDER_PANE_WIDTH = 200;
export const MAX_FOLDER_PANE_WIDTH = 520;

export function clampFolderPaneWidth(width) {
  return Math.min(MAX_FOLDER_PANE_WIDTH, Math.max(MIN_FOLDER_PANE_WIDTH, width));
}

export function startSplitterDrag(store, event) {
  event.preventDefault();
  store.refs.splitterDrag = { type: 'left', startX: event.clientX, startLeft: store.get().folderPaneWidth };
}

export function moveSplitterDrag(store, event) {
  const drag = store.refs.splitterDrag;
  if (drag.type === null) return;
  store.set({ folderPaneWidth: clampFolderPaneWidth(drag.startLeft + (event.clientX - drag.startX)) });
}

export function endSplitterDrag(store) {
  store.refs.splitterDrag = { ...store.refs.splitterDrag, type: null };
}
