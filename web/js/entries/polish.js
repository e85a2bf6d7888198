// Page script polish: filled in by its own work; it publishes nothing yet.
