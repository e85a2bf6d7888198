// Page script data: the built-in content (VELUNE_DATA). The access hash and the build date come
// from the build settings module that tools/build-web.mjs generates.
import { ACCESS, BUILD_DATE } from 'velune:build-settings';
import { buildContent, deepFreeze } from '../lib/data/content.js';
import { publish } from '../lib/core/publish.js';

publish('VELUNE_DATA', deepFreeze(buildContent({ buildDate: BUILD_DATE, access: ACCESS })));
