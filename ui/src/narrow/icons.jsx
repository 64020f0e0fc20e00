// The narrow layout's line icons, drawn at a given size in the current
// text colour: the shared ones in a box of that size, and the four that
// only the settings menu uses. Decoration only: the button around each
// carries the name.
import { EditIcon, MailIcon, UserIcon } from '../controls/icons.jsx';

// A shared 18-px icon drawn at `size` (the narrow style sheet scales the
// drawing to its box).
function Sized({ size, Icon }) {
  return (
    <span className="narrow-icon" style={{ width: size, height: size, flex: '0 0 auto', display: 'block' }}>
      <Icon />
    </span>
  );
}

export const EnvelopeIcon = ({ size = 24 }) => <Sized size={size} Icon={MailIcon} />;
export const PencilSquareIcon = ({ size = 24 }) => <Sized size={size} Icon={EditIcon} />;
export const HeadShouldersIcon = ({ size = 20 }) => <Sized size={size} Icon={UserIcon} />;

function LineIcon({ size, children }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      style={{ flex: '0 0 auto', display: 'block' }}
    >
      {children}
    </svg>
  );
}

export const DividedCircleIcon = ({ size = 20 }) => (
  <LineIcon size={size}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 3a6 9 0 0 1 0 18" />
  </LineIcon>
);

export const TextSquareIcon = ({ size = 20 }) => (
  <LineIcon size={size}>
    <rect x="3" y="3" width="18" height="18" rx="3" />
    <path d="M7 8h10M7 12h10M7 16h6" />
  </LineIcon>
);

export const DottedListIcon = ({ size = 20 }) => (
  <LineIcon size={size}>
    <path d="M9 6h12M9 12h12M9 18h12" />
    <path d="M4 6h.01M4 12h.01M4 18h.01" />
  </LineIcon>
);

export const ChevronRightIcon = ({ size = 16 }) => (
  <LineIcon size={size}>
    <path d="M9 6l6 6-6 6" />
  </LineIcon>
);
