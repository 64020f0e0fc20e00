// A long list of cards in a grid with gaps, of which only the cards in and
// near the view are drawn. Spacers above and below stand in for the others
// at the heights their cards were last drawn at (cards differ in height:
// long texts wrap), or at the average of those until a card has been drawn
// once. The list scrolls with whatever ancestor scrolls it; the view is the
// part of the window that those ancestors leave visible.
//
// The card that holds the focus stays drawn, with its neighbours, while it
// is scrolled away, so that Tab and Shift+Tab go on from it to the card
// next to it in list order.
import { Fragment, useLayoutEffect, useMemo, useRef, useState } from 'react';

// How far beyond the view, above and below, cards are drawn.
const OVERSCAN_PX = 600;
// The height a card stands at before any card has been measured, and the
// view's height before the list has been laid out.
const FIRST_ESTIMATE = 80;
const FIRST_VIEW = 800;

function scrollingAncestors(element) {
  const found = [];
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') found.push(node);
  }
  return found;
}

// The visible part of `list`, as distances from the list's top.
function viewOf(list, scrollers) {
  let top = 0;
  let bottom = window.innerHeight || FIRST_VIEW;
  for (const scroller of scrollers) {
    const rect = scroller.getBoundingClientRect();
    if (rect.height <= 0) continue;
    top = Math.max(top, rect.top);
    bottom = Math.min(bottom, rect.bottom);
  }
  const listTop = list.getBoundingClientRect().top;
  return { top: top - listTop, bottom: Math.max(top, bottom) - listTop };
}

// The first index in [0, n] whose value `at(i)` exceeds `limit` (values
// grow with the index).
function firstAbove(n, at, limit) {
  let low = 0;
  let high = n;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (at(middle) > limit) high = middle;
    else low = middle + 1;
  }
  return low;
}

function Spacer({ height }) {
  return <div aria-hidden="true" data-spacer="" style={{ height: Math.max(0, height) }} />;
}

// `renderCard(entry)` draws one entry as a single element; `keyOf(entry)`
// names it (its React key, and the key its height is kept under).
export function WindowedCards({ entries, keyOf, renderCard, gap }) {
  const list = useRef(null);
  const heights = useRef(new Map());
  const focusedKey = useRef(null);
  const [measured, setMeasured] = useState(0);
  const [view, setView] = useState(() => ({ top: 0, bottom: window.innerHeight || FIRST_VIEW }));

  // tops[i] is where entry i starts; tops[n] is the list's height plus one gap.
  const tops = useMemo(() => {
    let sum = 0;
    for (const height of heights.current.values()) sum += height;
    const estimate = heights.current.size > 0 ? sum / heights.current.size : FIRST_ESTIMATE;
    const result = new Float64Array(entries.length + 1);
    for (let i = 0; i < entries.length; i += 1) {
      result[i + 1] = result[i] + (heights.current.get(keyOf(entries[i])) ?? estimate) + gap;
    }
    return result;
  }, [entries, keyOf, gap, measured]); // eslint-disable-line react-hooks/exhaustive-deps

  const count = entries.length;
  // Entries whose bottom lies below the drawn range's top, up to the first
  // one that starts below its bottom.
  const first = firstAbove(count, (i) => tops[i + 1] - gap, view.top - OVERSCAN_PX);
  const end = Math.max(first, firstAbove(count, (i) => tops[i], view.bottom + OVERSCAN_PX));
  const drawn = [];
  const focusedAt = focusedKey.current === null ? -1 : entries.findIndex((entry) => keyOf(entry) === focusedKey.current);
  if (focusedAt >= 0) {
    for (let i = Math.max(0, focusedAt - 1); i < Math.min(count, focusedAt + 2); i += 1) drawn.push(i);
  }
  for (let i = first; i < end; i += 1) drawn.push(i);
  drawn.sort((a, b) => a - b);
  const drawnKeys = [];
  const pieces = [];
  let next = 0;
  for (const index of drawn) {
    if (index < next) continue;
    if (index > next) pieces.push(<Spacer key={`\0spacer-${pieces.length}`} height={tops[index] - tops[next] - gap} />);
    const entry = entries[index];
    drawnKeys.push(keyOf(entry));
    pieces.push(<Fragment key={drawnKeys[drawnKeys.length - 1]}>{renderCard(entry)}</Fragment>);
    next = index + 1;
  }
  if (next < count) pieces.push(<Spacer key="\0spacer-end" height={tops[count] - tops[next] - gap} />);

  // The heights of the drawn cards, kept for the spacers; a change draws
  // the list again before it is painted. Measured after every draw (no
  // dependency list); a draw that changes no height sets nothing.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    let changed = false;
    let index = 0;
    for (const child of element.children) {
      if (child.hasAttribute('data-spacer')) continue;
      const key = drawnKeys[index];
      index += 1;
      const height = child.getBoundingClientRect().height;
      if (height > 0 && Math.abs((heights.current.get(key) ?? -1) - height) > 0.5) {
        heights.current.set(key, height);
        changed = true;
      }
    }
    if (changed) setMeasured((n) => n + 1);
  });

  // The view follows every scroll that moves the list and every change of
  // size; a new width makes the cards wrap anew, so their heights are
  // measured again.
  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return undefined;
    const scrollers = scrollingAncestors(element);
    const update = () => {
      const next = viewOf(element, scrollers);
      setView((old) => (Math.abs(old.top - next.top) < 1 && Math.abs(old.bottom - next.bottom) < 1 ? old : next));
    };
    const onScroll = (event) => {
      if (event.target === document || event.target.contains?.(element)) update();
    };
    update();
    document.addEventListener('scroll', onScroll, { capture: true, passive: true });
    window.addEventListener('resize', update);
    let width = element.clientWidth;
    const observer =
      typeof ResizeObserver === 'function'
        ? new ResizeObserver(() => {
            if (element.clientWidth !== width) {
              width = element.clientWidth;
              heights.current.clear();
              setMeasured((n) => n + 1);
            }
            update();
          })
        : null;
    observer?.observe(element);
    for (const scroller of scrollers) observer?.observe(scroller);
    return () => {
      document.removeEventListener('scroll', onScroll, { capture: true });
      window.removeEventListener('resize', update);
      observer?.disconnect();
    };
  }, []);

  // The card (a direct child of the list) that an event inside it names.
  const keyAt = (target) => {
    let index = 0;
    for (const child of list.current?.children ?? []) {
      if (child.hasAttribute('data-spacer')) continue;
      if (child.contains(target)) return drawnKeys[index];
      index += 1;
    }
    return null;
  };
  return (
    <div
      ref={list}
      data-entries={count}
      onFocus={(event) => {
        focusedKey.current = keyAt(event.target);
      }}
      onBlur={(event) => {
        if (!list.current?.contains(event.relatedTarget)) focusedKey.current = null;
      }}
      style={{ display: 'grid', gap }}
    >
      {pieces}
    </div>
  );
}
