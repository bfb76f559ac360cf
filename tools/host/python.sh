# Sourced by ./run, ./test and tools/bench: makes sure Debian's own Python is there. That one, /usr/bin/python3,
# sees the Debian packages that the commands install, whatever other Python comes first on PATH.
[ -x /usr/bin/python3 ] || tools/deps/require.sh python3
export PYTHONPATH="$PWD/tools${PYTHONPATH:+:$PYTHONPATH}"
