// Page script sync-v74: filled in by its own work; it publishes nothing yet.
