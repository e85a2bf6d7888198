// Page script manage-polish: the manage panel's tabs, quick create sheet and keys. Publishes
// nothing.
import { startManagePolish } from '../lib/manage/polish.js';

startManagePolish(document, window);
