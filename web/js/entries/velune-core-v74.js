// Page script velune-core-v74: account, device identity, secret store and encodings (VELUNE_CORE).
import { createCore } from '../lib/core/core.js';
import { publish } from '../lib/core/publish.js';

publish('VELUNE_CORE', createCore(window));
