"""What the two commands need of the host: Debian packages and the build."""
