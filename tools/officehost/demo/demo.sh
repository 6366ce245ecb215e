#!/usr/bin/env bash
# The main job end to end: a person saves a sample to the project server, from Word, Excel,
# PowerPoint or Outlook.
# usage() below tells how it is called and what it does; ./run demo builds what it runs and then
# calls it with the build folder. Besides:
#   demo.sh --check [ARGUMENTS]   only checks the arguments after BUILD_DIR (./run does so
#                                 before it builds)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

synopsis() {
  cat <<'EOF'
usage: ./run demo [word|excel|powerpoint|outlook] [--interactive]
   or: tools/officehost/demo/demo.sh BUILD_DIR [word|excel|...] [--interactive]
EOF
}

usage() {
  synopsis
  cat <<'EOF'
Saves a sample to a test server as a new version of a deliverable: from Word
the document Proposal.docx (the default), from Excel the workbook Budget.xlsx,
from PowerPoint the presentation Launch.pptx, or from Outlook the mail "Minutes
of the launch meeting" (Minutes.eml). A script takes the steps; with
--interactive you do, at the terminal, and the steps to type are shown first.
  word, excel, powerpoint, outlook
                     the program that saves its sample (one of them)
  --interactive      you are the person at the terminal
  -h, --help         this help
The demo runs on a machine of its own: the test server on a free port of
127.0.0.1, and a registry store, home, data and temporary folder in a new
temporary folder that is removed at the end. When the program quits, the demo
prints what reached the server (the test server's /_control/versions) and, for
a document, the link properties the save wrote into the file.
./run demo first builds what the demo runs (no test).
EOF
}

misuse() {
  {
    echo "demo: $1"
    synopsis
    echo "(./run demo --help tells more)"
  } >&2
  exit 2
}

# The arguments after BUILD_DIR: sets `program` and `interactive`; a wrong one ends the script
# with its reason on standard error, status 2.
program=
interactive=
read_arguments() {
  local arg
  for arg in "$@"; do
    case $arg in
      word | excel | powerpoint | outlook)
        [ -z "$program" ] || misuse "one program at a time: $program or $arg"
        program=$arg
        ;;
      --interactive) interactive=yes ;;
      -h | --help)
        usage
        exit 0
        ;;
      *)
        misuse "unknown argument \"$arg\""
        ;;
    esac
  done
  program=${program:-word}
}

case ${1:-} in
  -h | --help)
    usage
    exit 0
    ;;
  --check)
    shift
    read_arguments "$@"
    exit 0
    ;;
  "" | -*) misuse "which build folder?" ;;
esac
build=$(cd "$1" && pwd)
shift
read_arguments "$@"

# The demo's own lines, broken at blanks to 80 columns as officehost breaks its own: a line's
# further parts indented four blanks more than it; a word longer than a line is cut.
fit() {
  awk -v width=80 '{
    line = $0
    lead = match(line, /[^ ]/) - 1
    if (lead < 0) lead = 0
    if (lead > 40) lead = 40
    more = sprintf("%" (lead + 4) "s", "")
    least = lead
    first = 1
    while (length(line) > width) {
      at = 0
      for (i = width + 1; i > least + 1; --i) {
        if (substr(line, i, 1) == " ") { at = i; break }
      }
      if (at) {
        head = substr(line, 1, at - 1)
        rest = substr(line, at + 1)
      } else {
        head = substr(line, 1, width)
        rest = substr(line, width + 1)
      }
      sub(/ +$/, "", head)
      sub(/^ +/, "", rest)
      print head
      first = 0
      if (rest == "") { line = ""; break }
      line = more rest
      least = length(more)
    }
    if (line != "" || first) print line
  }'
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vantora-demo.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export VZ_REGISTRY="$work/registry.db" APPDATA="$work/appdata" HOME="$work/home" \
  XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
mkdir -p "$APPDATA" "$HOME" "$XDG_DATA_HOME" "$TMPDIR"

"$build/tools/testserver/testserver" --fixture "$root/tests/fixtures/default.json" --port 0 \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
url=
for _ in $(seq 200); do
  url=$(sed -n 's/^listening on //p' "$work/server.out" 2>/dev/null | head -n 1)
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$url" ]; then
  echo "demo: the test server did not start: $(cat "$work/server.err")" | fit >&2
  exit 1
fi
echo "== test server at $url"

echo "== registering the libraries"
for lib in Hivetool/libHivetool.so \
  Components/WIRO/WIRO_Addin/Excel/libVantoraVEZivireExcel.so \
  Components/WIRO/WIRO_Addin/Word/libVantoraVEZivireWord.so \
  Components/WIRO/WIRO_Addin/PowerPoint/libVantoraVEZivirePowerPoint.so \
  Components/WIRO/WIRO_Addin/Outlook/libVantoraVEZivireOutlook.so; do
  # A failure is regsvr's own message, on standard error.
  "$build/tools/regsvr/regsvr" "$build/$lib" >/dev/null
  [ -n "$interactive" ] || echo "   $lib"
done

case $program in
  outlook)
    name=Outlook sample=Minutes.eml
    opened="Outlook has the mail \"Minutes of the launch meeting\" open. To save it, type:"
    ;;
  word) name=Word sample=Proposal.docx ;;
  excel) name=Excel sample=Budget.xlsx ;;
  powerpoint) name=PowerPoint sample=Launch.pptx ;;
esac
[ "$program" = outlook ] || opened="$name has $sample open. To save it to the test server, type:"
document="$work/$sample"
cp "$here/$sample" "$document"
officehost="$build/tools/officehost/officehost"
if [ -n "$interactive" ]; then
  echo "== $opened" | fit
  cat <<EOF
   ribbon DelivAct                    (the backstage's Save as a Deliverable...)
   set cmbServerURL "$url"
   click cmdGo
   select TreeView1 "p12s3d45"        (a node by its [key] or text; or type
                                      focus TreeView1, then move with key Down,
                                      key Right, ...; Space clicks)
   click cmdOK
   click cmdSave                      (help lists the steps; Ctrl+D ends)
EOF
  "$officehost" "$program" "$document"
else
  echo "== $name saves $document as a new version of a deliverable" | fit
  sed "s|@SERVER@|$url|g" "$here/save-$program.txt" >"$work/save.txt"
  "$officehost" "$program" --script "$work/save.txt" "$document"
fi

echo "== what the server recorded"
curl -sS --fail "$url/_control/versions" | fit
echo
if [ "$program" != outlook ]; then
  echo "== the link properties now in the file"
  "$officehost" "$program" --script "$here/show-properties.txt" "$document" |
    sed -n '/^custom properties/,$p' | fit
fi
