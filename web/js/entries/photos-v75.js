// Page script photos-v75: filled in by its own work; it publishes nothing yet.
