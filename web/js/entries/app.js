// Page script app: filled in by its own work; it publishes nothing yet.
