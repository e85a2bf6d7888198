// Redraws every view after a change of the record: the collection views' own refresh when it is
// there, else the views this page already has.
import { call, has } from '../shell/hooks.js';

export function refreshAllViews() {
  if (has('studioRefreshViews')) {
    call('studioRefreshViews');
    return;
  }
  call('cal28Render');
  call('renderManage');
  call('refreshDecorations');
}
