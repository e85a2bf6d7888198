// Page script qr-v76: filled in by its own work; it publishes nothing yet.
