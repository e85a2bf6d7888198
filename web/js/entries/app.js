// Page script app: the content store, the sections and the page shell; its boot sequence runs
// as soon as the script has defined everything.
import { installCalendar } from '../lib/calendar/wiring.js';
import { installManageAndBridge } from '../lib/manage/wire.js';
import { installMotion } from '../lib/motion/install.js';
import { installSections } from '../lib/sections/install.js';
import { bootApp } from '../lib/shell/boot.js';

installCalendar(window, document);
installManageAndBridge(window, document);
installSections(window, document);
installMotion(window, document);
bootApp(window, document);
