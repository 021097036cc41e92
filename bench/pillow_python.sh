# Sourced by the comparison scripts: sets `python` to an interpreter that has Pillow, or stops.
python=
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" > /dev/null && "$candidate" -c 'import PIL' 2> /dev/null; then
    python=$candidate
    break
  fi
done
if [[ -z $python ]]; then
  echo "no Python with Pillow (Debian: apt-get install python3-pil)" >&2
  exit 1
fi
