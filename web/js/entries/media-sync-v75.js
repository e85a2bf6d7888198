// Page script media-sync-v75: the media client that carries encrypted photo variants to and from
// the relay (VELUNE_MEDIA_SYNC).
import { publish } from '../lib/core/publish.js';
import { createMediaClient } from '../lib/photos/media-client.js';

publish('VELUNE_MEDIA_SYNC', createMediaClient({ core: window.VELUNE_CORE, fetch: (...args) => window.fetch(...args) }));
