// The narrow layout's components.
import { MobileLayout } from '../../narrow/MobileLayout.jsx';
import { MobileShell } from '../../narrow/MobileShell.jsx';

export default { MobileLayout, MobileShell };
