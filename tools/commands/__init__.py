"""The bodies of ./run and ./test."""
