// The theme settings and the sync block.
import { SyncNowBlock } from '../../features/sync/SyncNowBlock.jsx';
import { ColorField } from '../../features/theme/ColorField.jsx';
import { ThemeEditor } from '../../features/theme/ThemeEditor.jsx';
import { ThemeTab } from '../../features/theme/ThemeTab.jsx';

export default { ThemeTab, ThemeEditor, ColorField, SyncNowBlock };
