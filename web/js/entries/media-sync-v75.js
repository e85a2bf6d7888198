// Page script media-sync-v75: filled in by its own work; it publishes nothing yet.
