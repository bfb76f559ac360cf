# Sourced by ./run and ./test: makes sure Debian's own Python is there. That one, /usr/bin/python3, sees the
# Debian packages that the commands install, whatever other Python comes first on PATH.
if [ ! -x /usr/bin/python3 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -q && apt-get install -y -q python3
  elif command -v sudo >/dev/null; then
    sudo apt-get update -q && sudo apt-get install -y -q python3
  else
    echo "$0 needs the Debian package python3, which is not installed" >&2
    exit 1
  fi
fi
export PYTHONPATH="$PWD/tools${PYTHONPATH:+:$PYTHONPATH}"
