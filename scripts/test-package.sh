#!/usr/bin/env bash
# Packaging checks on a built release folder (default build/): makes the
# .deb with cpack, unpacks it into a temporary root (it is never installed),
# runs the unpacked tv, reads its manual pages with man and mandoc, loads the
# packaged completion scripts the way bash-completion, zsh's compinit and
# fish find them and completes "tv mar", and runs lintian (errors fail).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() {
  echo "package check failed: $*" >&2
  exit 1
}

echo "== cpack -G DEB"
rm -f "$build"/tv_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/tv_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb in $build"
deb=${debs[0]}
echo "$deb"
dpkg-deb -f "$deb" Package Version Section Depends

work=$(mktemp -d)
tmux_socket=tv-package-$$
trap 'tmux -L "$tmux_socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"

echo "== files"
for f in usr/bin/tv usr/bin/tv-mock usr/share/man/man1/tv.1.gz usr/share/man/man1/tv-markets-search.1.gz \
  usr/share/man/man1/tv-mock.1.gz usr/share/bash-completion/completions/tv usr/share/zsh/vendor-completions/_tv \
  usr/share/fish/vendor_completions.d/tv.fish usr/share/doc/tv/copyright usr/share/doc/tv/changelog.gz; do
  [ -f "$root/$f" ] || fail "$f is not in the package"
done
echo "$(find "$root/usr/share/man/man1" -name '*.1.gz' | wc -l) manual pages"
dpkg-deb -f "$deb" Depends | grep -q 'libcurl4 (>= ' || fail "Depends does not name libcurl4"

# The unpacked program, with a configuration folder of its own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
export PATH=$root/usr/bin:$PATH
echo "== tv from the package"
version=$(tv --version)
echo "$version"
[ "$version" = "tv version $(dpkg-deb -f "$deb" Version)" ] || fail "tv --version says \"$version\""
tv commands -o json | jq -e '.command == "tv" and (.children | length) > 10' >/dev/null ||
  fail "tv commands -o json"

echo "== manual pages"
page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/tv-markets-search.1.gz" 2>"$work/man.err" | col -b)
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man -l wrote errors"; }
for want in "tv-markets-search - " "SYNOPSIS" "--support-resistance-lookback int" "EXIT STATUS" "TERVANO_API_KEY"; do
  grep -qF -- "$want" <<<"$page" || fail "man -l tv-markets-search lacks \"$want\""
done
echo "$page" | head -n 12
lint=0
for p in "$root"/usr/share/man/man1/*.1.gz; do
  mandoc -T lint -W warning "$p" || lint=1
done
[ "$lint" = 0 ] || fail "mandoc -T lint found problems"
echo "mandoc -T lint: no warnings"

echo "== completion of \"tv mar\""
# bash: bash-completion's loader, looking under XDG_DATA_DIRS.
got=$(XDG_DATA_DIRS=$root/usr/share bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion
  __load_completion tv || exit 1
  spec=$(complete -p tv) || exit 1
  fn=${spec#*-F }; fn=${fn%% *}
  COMP_WORDS=(tv mar); COMP_CWORD=1; COMP_LINE="tv mar"; COMP_POINT=${#COMP_LINE}
  "$fn" tv mar tv
  printf "%s\n" "${COMPREPLY[@]}"')
[ "$got" = markets ] || fail "bash completed \"tv mar\" to \"$got\""
echo "bash: $got"
# fish: vendor_completions.d under XDG_DATA_DIRS, loaded on demand.
got=$(XDG_DATA_DIRS=$root/usr/share:/usr/share fish -c 'complete --do-complete="tv mar"' | cut -f1)
[ "$got" = markets ] || fail "fish completed \"tv mar\" to \"$got\""
echo "fish: $got"
# zsh: a real interactive shell with compinit, typed into through tmux.
cat >"$work/zshrc" <<ZSH
fpath=("$root/usr/share/zsh/vendor-completions" \$fpath)
autoload -U compinit && compinit -u -d "$work/zcompdump"
PS1='> '
ZSH
mkdir -p "$work/zdot" && mv "$work/zshrc" "$work/zdot/.zshrc"
tmux -L "$tmux_socket" -f /dev/null new-session -d -x 120 -y 20 \
  "env HOME=$work/home PATH=$PATH ZDOTDIR=$work/zdot zsh -i"
got=""
for _ in $(seq 50); do
  if tmux -L "$tmux_socket" capture-pane -p | grep -q '^> '; then break; fi
  sleep 0.1
done
tmux -L "$tmux_socket" send-keys 'tv mar' Tab
for _ in $(seq 50); do
  got=$(tmux -L "$tmux_socket" capture-pane -p | grep '^> ' | tail -n 1 | sed 's/ *$//' || true)
  [ "$got" = "> tv markets" ] && break
  sleep 0.1
done
tmux -L "$tmux_socket" kill-server 2>/dev/null || true
[ "$got" = "> tv markets" ] || fail "zsh completed \"tv mar\" to \"$got\""
echo "zsh: ${got#> }"

echo "== lintian"
# Errors fail the check; warnings and notes are shown for reading.
lintian --tag-display-limit 0 "$deb" 2>&1 | tee "$work/lintian.txt" || true
if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reported errors"; fi

echo "package checks passed"
