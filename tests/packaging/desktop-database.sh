#!/bin/sh
# With the installed share folder on XDG_DATA_DIRS and its caches built the
# way the desktop packages' triggers build them: .cs1 and .cs2 files have our
# types and icons and open with decrypt, encrypt claims no type, and the icons
# decode at every size with transparent corners.
. "$(dirname "$0")/lib.sh"
[ "$HAVE_RESOURCE_FILES" = ON ] || skip "the tools' resources are not readable in this build"
private_session

# A real prefix, not a staging folder: GIO skips entries whose TryExec program is missing.
prefix=$scratch/prefix
install_into "$prefix"
share=$prefix/share
update-mime-database "$share/mime" || fail "update-mime-database"
update-desktop-database "$share/applications" || fail "update-desktop-database"
export XDG_DATA_DIRS="$share:/usr/share"
# The machine's types and ours in one database, as installed in /usr/share:
# xdg-mime's generic back-end (File::MimeInfo) lets the last folder of
# XDG_DATA_DIRS win an extension two folders give, whatever the weights, and
# KDE's own types give *.cs1 to raw images too.
merged=$scratch/merged
mkdir -p "$merged/mime/packages"
cp /usr/share/mime/packages/*.xml "$share/mime/packages/vaultpair.xml" "$merged/mime/packages/"
update-mime-database "$merged/mime" || fail "update-mime-database of the merged types"

lower() { tr 'A-Z' 'a-z'; }

# Another package's claim on the same globs in the same database, on any
# machine (KDE's is not everywhere): the containers keep their types.
rival=$scratch/rival/mime
mkdir -p "$rival/packages"
cp "$share/mime/packages/vaultpair.xml" "$rival/packages/"
cat >"$rival/packages/rival.xml" <<'RIVAL'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="image/x-rival-raw">
    <comment>Camera raw picture</comment>
    <glob pattern="*.cs1"/>
    <glob pattern="*.cs2"/>
  </mime-type>
</mime-info>
RIVAL
update-mime-database "$rival" || fail "update-mime-database with a rival"
for edition in 1 2; do
    for try in 1 2 3; do
        head -c 64 /dev/urandom >"$scratch/rival-$try.cs$edition"
        type=$(XDG_DATA_DIRS=$scratch/rival gio info -a standard::content-type "$scratch/rival-$try.cs$edition" |
            sed -n 's/^ *standard::content-type: //p' | lower)
        [ "$type" = application/x-ciphersaber-$edition ] || fail "beside a rival claim GIO says .cs$edition is '$type'"
    done
done

for edition in 1 2; do
    for name in x.cs$edition "upper case.CS$edition"; do
        head -c 64 /dev/urandom >"$scratch/$name"
        type=$(XDG_DATA_DIRS=$merged xdg-mime query filetype "$scratch/$name" | lower)
        [ "$type" = application/x-ciphersaber-$edition ] || fail "xdg-mime says '$name' is '$type'"
        type=$(gio info -a standard::content-type "$scratch/$name" | sed -n 's/^ *standard::content-type: //p' | lower)
        [ "$type" = application/x-ciphersaber-$edition ] || fail "GIO says '$name' is '$type'"
    done
    gio info -a standard::icon "$scratch/x.cs$edition" | grep -q "application-x-ciphersaber-$edition" ||
        fail "GIO gives .cs$edition files no application-x-ciphersaber-$edition icon"

    # Both spellings of the type find decrypt, through xdg-mime and through GIO,
    # which looks handlers up by the exact type it reports for the file.
    detected=$(gio info -a standard::content-type "$scratch/x.cs$edition" | sed -n 's/^ *standard::content-type: //p')
    for type in application/x-ciphersaber-$edition application/x-CipherSaber-$edition "$detected"; do
        default=$(xdg-mime query default "$type")
        [ "$default" = vaultpair-decrypt.desktop ] || fail "xdg-mime: the default for $type is '$default'"
        gio mime "$type" | head -1 | grep -q 'vaultpair-decrypt.desktop' || fail "GIO: decrypt is not the default for $type"
    done
done
for type in application/octet-stream application/x-zerosize text/plain; do
    ! gio mime "$type" | grep -q vaultpair-encrypt || fail "encrypt was registered for $type"
done

# Icons: every size decodes at its size with transparent corners and the
# picture opaque in the middle; the four pictures differ; the SVG is the
# source the PNGs were rendered from.
alpha() { convert "$1" -format "%[fx:p{$2,$3}.a]" info:; }
hicolor=$share/icons/hicolor
for name in apps/vaultpair-encrypt apps/vaultpair-decrypt mimetypes/application-x-ciphersaber-1 \
            mimetypes/application-x-ciphersaber-2; do
    xmllint --noout "$hicolor/scalable/$name.svg" || fail "$name.svg does not parse"
    for size in 16 24 32 48 64 128 256; do
        png=$hicolor/${size}x$size/$name.png
        [ "$(identify -format '%m %w %h' "$png")" = "PNG $size $size" ] || fail "$png is not a ${size}x$size PNG"
        last=$((size - 1)) middle=$((size / 2))
        for corner in "0 0" "$last 0" "0 $last" "$last $last"; do
            x=${corner% *} y=${corner#* }
            [ "$(alpha "$png" "$x" "$y")" = 0 ] || fail "$png is not transparent at $corner"
        done
        [ "$(alpha "$png" "$middle" "$((size * 3 / 4))")" = 1 ] || fail "$png is not opaque in its picture"
        if command -v rsvg-convert >/dev/null; then
            rsvg-convert -w "$size" -h "$size" "$hicolor/scalable/$name.svg" -o "$scratch/rendered.png"
            differing=$(compare -metric AE -fuzz 5% "$png" "$scratch/rendered.png" null: 2>&1 || true)
            [ "$differing" -le $((size * size / 50)) ] || fail "$png is not what its SVG renders ($differing pixels differ)"
        fi
    done
done
for size in 16 256; do
    for pair in "apps/vaultpair-encrypt apps/vaultpair-decrypt" "apps/vaultpair-encrypt mimetypes/application-x-ciphersaber-1" \
                "apps/vaultpair-decrypt mimetypes/application-x-ciphersaber-1" \
                "mimetypes/application-x-ciphersaber-1 mimetypes/application-x-ciphersaber-2"; do
        first=${pair% *} second=${pair#* }
        differing=$(compare -metric AE -fuzz 5% "$hicolor/${size}x$size/$first.png" "$hicolor/${size}x$size/$second.png" null: 2>&1 || true)
        [ "$differing" -gt $((size * size / 20)) ] || fail "$first and $second look alike at $size pixels"
    done
done
echo "desktop database ok"
