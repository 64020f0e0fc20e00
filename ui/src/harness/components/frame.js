// The frame's components and the shared controls.
import { IconButton } from '../../controls/IconButton.jsx';
import { PrimaryButton } from '../../controls/PrimaryButton.jsx';
import { LanguageSelect } from '../../features/language/LanguageSelect.jsx';
import { StatusLine } from '../../features/mail/StatusLine.jsx';
import { AccountMenu } from '../../frame/AccountMenu.jsx';
import { HeaderBar } from '../../frame/HeaderBar.jsx';
import { PageFrame } from '../../frame/PageFrame.jsx';
import { TitleBar } from '../../frame/TitleBar.jsx';

export default { PageFrame, TitleBar, HeaderBar, AccountMenu, StatusLine, PrimaryButton, IconButton, LanguageSelect };
