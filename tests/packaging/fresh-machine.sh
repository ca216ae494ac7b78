#!/bin/sh
# The first command of the README on a fresh machine: a minimal Debian 12
# root (mmdebstrap, variant minbase: no compiler, no GoogleTest) from this
# machine's own apt sources, with this tree copied in, where
#   cd /root && /src/scripts/try note.txt
# installs what it needs, builds the tools and encrypts note.txt (a path
# relative to where it was run), the passphrase typed by the scripted window
# system. The container is then decrypted there and compared. Then the
# README's two ways of installing run there, command for command (as root,
# so without sudo): from source into ~/.local, and as a Debian package.
#   sudo tests/packaging/fresh-machine.sh        (needs mmdebstrap and the network)
# Exits 77 (skipped) when not root or without mmdebstrap.
set -eu
[ "$(id -u)" -eq 0 ] || { echo "SKIP: run as root"; exit 77; }
command -v mmdebstrap >/dev/null || { echo "SKIP: mmdebstrap is not installed (apt-get install mmdebstrap)"; exit 77; }

top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaultpair-fresh.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# This machine's apt sources, passed on as they are (mmdebstrap takes a
# sources file as a mirror), so no host is named here.
set --
for sources in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$sources" ] && set -- "$@" "$sources"
done
[ $# -gt 0 ] || { echo "FAIL: no apt sources on this machine" >&2; exit 1; }

# The tree as committed and edited, new files included, without build folders.
mkdir -p "$scratch/src"
if git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$top" ls-files -z --cached --others --exclude-standard |
        (cd "$top" && tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$scratch/src"
else
    tar -C "$top" --exclude='./build*' -cf - . | tar -xf - -C "$scratch/src"
fi
printf 'A note to keep to myself.\n' >"$scratch/note.txt"
printf 'type secret\nclick okay\n' >"$scratch/answer"

cat >"$scratch/run" <<'RUN'
#!/bin/sh
# Runs inside the new root.
set -eu
cd /root
/src/scripts/try note.txt
[ -f note.txt.cs1 ] || { echo "FAIL: scripts/try wrote no note.txt.cs1" >&2; exit 1; }
[ "$(stat -c %s note.txt.cs1)" -eq $(( $(stat -c %s note.txt) + 10 )) ] ||
    { echo "FAIL: the container is not the note plus its 10-byte vector" >&2; exit 1; }
mv note.txt original.txt
/src/build-try/tools/decrypt/decrypt note.txt.cs1
cmp note.txt original.txt || { echo "FAIL: decrypting gave other bytes" >&2; exit 1; }
echo "fresh machine: scripts/try encrypted note.txt, and it decrypts back"

# The README's install from source (keep in step with it).
cd /src
scripts/install-deps build desktop
scripts/build build-release -DVAULTPAIR_BUILD_TESTS=OFF -DVAULTPAIR_TEST_SEAMS=OFF >/dev/null
cmake --install build-release --prefix ~/.local >/dev/null
update-mime-database ~/.local/share/mime
update-desktop-database ~/.local/share/applications
~/.local/bin/vaultpair-install-actions >/dev/null
~/.local/bin/encrypt --version
status=0
~/.local/bin/decrypt 2>/dev/null || status=$?
[ "$status" = 2 ] || { echo "FAIL: the installed decrypt without a file: status $status" >&2; exit 1; }
[ -x ~/.local/share/nautilus/scripts/"Encrypt with passphrase" ] || { echo "FAIL: no Nautilus action" >&2; exit 1; }

# The README's Debian package.
scripts/install-deps build package
(cd build-release && cpack -G DEB >/dev/null)
apt-get install -y -q ./build-release/vaultpair_1.0.0_amd64.deb ./build-release/vaultpair-gtk_1.0.0_amd64.deb >/dev/null
/usr/bin/encrypt --version
[ -f /usr/share/applications/vaultpair-decrypt.desktop ] || { echo "FAIL: the package has no desktop entry" >&2; exit 1; }
echo "fresh machine: both installs work"
RUN
chmod 755 "$scratch/run"

start=$(date +%s)
# The root goes to /dev/null: mmdebstrap builds it in a folder of its own,
# runs the hooks and throws it away.
mmdebstrap --variant=minbase --mode=root \
    --customize-hook='mkdir -p "$1/src"' --customize-hook="sync-in '$scratch/src' /src" \
    --customize-hook="copy-in '$scratch/note.txt' '$scratch/answer' '$scratch/run' /root" \
    --customize-hook='chroot "$1" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 VAULTPAIR_WINDOW_SYSTEM=scripted VAULTPAIR_SCRIPT=/root/answer /root/run' \
    bookworm /dev/null "$@"
echo "fresh machine ok ($(( $(date +%s) - start )) s)"
