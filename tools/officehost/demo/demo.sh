#!/usr/bin/env bash
# The main job end to end: a person saves a sample document to the project server from Word.
#   demo.sh BUILD_DIR [--interactive]
# On a private machine (registry store, application data, home and temporary folder of its own)
# it starts the test server with the default fixture on a free loopback port, registers the
# libraries, and saves tools/officehost/demo/Proposal.docx as a new version of a deliverable
# through officehost (by script, or by the person at the terminal with --interactive); then it
# prints what the server recorded and the link properties now in the file, and stops the server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:?usage: demo.sh BUILD_DIR [--interactive]}" && pwd)
mode=${2:-}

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

export VZ_REGISTRY="$work/registry.db" APPDATA="$work/appdata" HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$APPDATA" "$HOME" "$TMPDIR"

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
  echo "demo: the test server did not start: $(cat "$work/server.err")" >&2
  exit 1
fi
echo "== test server at $url"

echo "== registering the libraries"
for lib in Hivetool/libHivetool.so \
  Components/WIRO/WIRO_Addin/Excel/libVantoraVEZivireExcel.so \
  Components/WIRO/WIRO_Addin/Word/libVantoraVEZivireWord.so \
  Components/WIRO/WIRO_Addin/PowerPoint/libVantoraVEZivirePowerPoint.so \
  Components/WIRO/WIRO_Addin/Outlook/libVantoraVEZivireOutlook.so; do
  if [ "$mode" = "--interactive" ]; then
    "$build/tools/regsvr/regsvr" "$build/$lib" >/dev/null
  else
    "$build/tools/regsvr/regsvr" "$build/$lib"
  fi
done

document="$work/Proposal.docx"
cp "$here/Proposal.docx" "$document"
officehost="$build/tools/officehost/officehost"
if [ "$mode" = "--interactive" ]; then
  cat <<EOF
== Word has Proposal.docx open. To save it to the test server, type:
   ribbon DelivAct                    (the backstage's Save as a Deliverable...)
   set cmbServerURL "$url"
   click cmdGo
   select TreeView1 "p12s3d45"        (a node by its [key] or text; or type
                                      focus TreeView1, then move with key Down,
                                      key Right, ...; Space clicks)
   click cmdOK
   click cmdSave                      (help lists the steps; Ctrl+D ends)
EOF
  "$officehost" word "$document"
else
  echo "== Word saves $document as a new version of a deliverable"
  sed "s|@SERVER@|$url|g" "$here/save-word.txt" >"$work/save.txt"
  "$officehost" word --script "$work/save.txt" "$document"
fi

echo "== what the server recorded"
curl -sS --fail "$url/_control/versions"
echo
echo "== the link properties now in the file"
"$officehost" word --script "$here/show-properties.txt" "$document" | sed -n '/^custom properties/,$p'
