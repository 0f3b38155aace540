#!/usr/bin/env bash
# The installed tree as a packager and a user meet it: `cmake --install` into a fresh prefix, the
# files in their standard places (no test doubles), valid desktop entry and metainfo, working
# completions, and an installed plym-cli that rips the demo disc with a fresh HOME while writing
# nothing into the prefix or the working folder, only into the XDG folders and the music folder.
#   install-tree-test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/plym-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --strip >/dev/null

for f in bin/plym-cli bin/plym-ripper lib/plym-audio-cd-ripper/Drelo.so lib/plym-audio-cd-ripper/lame_enc.so \
         lib/plym-audio-cd-ripper/Plugins/in_ffmpeg.so share/plym-audio-cd-ripper/lang/Deutsch.mivu.lang \
         "share/plym-audio-cd-ripper/lang/Français.mivu.lang" share/man/man1/plym-cli.1 share/man/man1/plym-ripper.1 \
         share/bash-completion/completions/plym-cli share/zsh/site-functions/_plym-cli \
         share/fish/vendor_completions.d/plym-cli.fish share/applications/net.plymaudio.ripper.desktop \
         share/metainfo/net.plymaudio.ripper.metainfo.xml share/icons/hicolor/scalable/apps/plym-ripper.svg \
         share/icons/hicolor/16x16/apps/plym-ripper.png share/icons/hicolor/256x256/apps/plym-ripper.png \
         share/doc/plym-audio-cd-ripper/LICENSE share/doc/plym-audio-cd-ripper/README.md \
         share/doc/plym-audio-cd-ripper/manual.html; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
# The tests' doubles and empty folders stay out.
if find "$prefix" -name 'DreloScript.so' -o -name 'test_*' -o -name '*probe*' -o -name testplugins | grep -q .; then
  fail "test modules installed: $(find "$prefix" -name 'DreloScript.so' -o -name 'test_*' -o -name '*probe*' -o -name testplugins)"
fi
[ -z "$(find "$prefix" -type d -empty)" ] || fail "empty folders: $(find "$prefix" -type d -empty)"
# --strip: no symbol tables left in the programs and modules.
if command -v file >/dev/null; then
  file "$prefix/bin/plym-cli" "$prefix/lib/plym-audio-cd-ripper/Drelo.so" | grep -q 'not stripped' && fail "not stripped"
fi

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/net.plymaudio.ripper.desktop" || fail "desktop entry"
  grep -q '^MimeType=.*x-content/audio-cdda;' "$prefix/share/applications/net.plymaudio.ripper.desktop" || fail "audio-cdda"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/net.plymaudio.ripper.metainfo.xml" >/dev/null || fail "metainfo"
fi
if command -v groff >/dev/null; then
  for page in plym-cli plym-ripper; do
    warnings=$(groff -man -ww -z "$prefix/share/man/man1/$page.1" 2>&1) || true
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  done
fi

# bash completion of the installed script: commands, a command's options, its words.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _plym_cli; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$prefix/share/bash-completion/completions/plym-cli" "$@"
}
# (Outputs are taken whole before grep -q looks at them: with pipefail, a grep that stops at the
# first match may leave the writer to die of SIGPIPE, which would fail the pipeline.)
grep -qx rip <<<"$(complete_words plym-cli ri)" || fail "bash completion of commands"
grep -qx -- --tracks <<<"$(complete_words plym-cli rip --tr)" || fail "bash completion of options"
grep -qx save <<<"$(complete_words plym-cli --home /tmp profile s)" || fail "bash completion of words"

# The installed programs with a fresh HOME and no --home.
home=$work/home
mkdir -p "$home" "$work/cwd"
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
run() { (cd "$work/cwd" && env -u PLYM_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
          -u XDG_STATE_HOME -u PLYM_DRELO HOME="$home" "$@"); }
grep -qx 'plym-cli 1.0.0' <<<"$(run "$prefix/bin/plym-cli" --version)" || fail "plym-cli --version"
grep -qx 'plym-ripper 1.0.0' <<<"$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/plym-ripper" --version)" \
  || fail "plym-ripper --version without a display"
grep -q '^Usage: plym-ripper' <<<"$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/plym-ripper" --help)" \
  || fail "plym-ripper --help without a display"
run "$prefix/bin/plym-cli" config set AccurateRip AccurateRipLookup 0
run "$prefix/bin/plym-cli" --drive "$build/demo/demo.cue" rip --encoder 17 --tracks 1-2 >"$work/rip.out" 2>&1 \
  || { cat "$work/rip.out"; fail "rip from the installed tree"; }
[ "$(find "$home/Music" -name '*.flac' | wc -l)" = 2 ] || fail "the rips are not in ~/Music: $(find "$home")"
[ -f "$home/.config/plym-audio-cd-ripper/Plym Audio CD Ripper.ini" ] || fail "no settings in ~/.config"
[ -d "$home/.local/share/plym-audio-cd-ripper/LocalCDDB" ] || fail "no local CDDB store in ~/.local/share"
[ -z "$(ls -A "$work/cwd")" ] || fail "files in the working folder: $(ls -A "$work/cwd")"
unexpected=$(cd "$home" && find . -type f | grep -v -e '^\./\.config/plym-audio-cd-ripper/' \
  -e '^\./\.local/share/plym-audio-cd-ripper/' -e '^\./\.cache/plym-audio-cd-ripper/' \
  -e '^\./\.local/state/plym-audio-cd-ripper/' -e '^\./Music/' || true)
[ -z "$unexpected" ] || fail "written outside the XDG folders and the music folder: $unexpected"
after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the installed tree changed: $(diff <(echo "$before") <(echo "$after"))"
echo "install tree: ok"
