// Keeps a folder without host sources a valid library.
