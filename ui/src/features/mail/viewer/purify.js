// The page's one DOMPurify instance, shared by the body viewer and the
// quoting of replies. (Its configurations belong to the viewer.)
import DOMPurify from 'dompurify';

export const purifier = DOMPurify;
