// Page script data: filled in by its own work; it publishes nothing yet.
