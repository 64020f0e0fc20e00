// Placement, dragging and resizing of the floating text windows, as plain
// functions of pointer positions and sizes (pixels).

// The smallest size a resize leaves.
export const MIN_WIDTH = 400;
export const MIN_HEIGHT = 300;

// Centred in the browser window from the rendered size. Not clamped: a
// window larger than the view starts partly outside it.
export function centredPosition(view, rendered) {
  return { x: (view.width - rendered.width) / 2, y: (view.height - rendered.height) / 2 };
}

// A drag keeps the pointer at the offset where it took hold of the window.
export const dragOffset = (pointer, position) => ({ x: pointer.x - position.x, y: pointer.y - position.y });

export const draggedPosition = (pointer, offset) => ({ x: pointer.x - offset.x, y: pointer.y - offset.y });

// A resize moves the bottom-right corner with the pointer; the top-left
// corner stays. No maximum.
export function resizedSize(start, pointer) {
  return {
    width: Math.max(MIN_WIDTH, start.width + pointer.x - start.x),
    height: Math.max(MIN_HEIGHT, start.height + pointer.y - start.y),
  };
}
