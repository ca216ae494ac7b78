#!/bin/sh
# With the installed share folder on XDG_DATA_DIRS and its caches built the
# way the desktop packages' triggers build them: .cs1 files have our type and
# icon and open with decrypt, encrypt claims no type, and the icons decode at
# their sizes with the mini icon's frame transparent.
. "$(dirname "$0")/lib.sh"
[ "$HAVE_RESOURCE_FILES" = ON ] || skip "the tools' resources are not readable in this build"
private_session

install_into /usr "$scratch/stage"
share=$scratch/stage/usr/share
update-mime-database "$share/mime" || fail "update-mime-database"
update-desktop-database "$share/applications" || fail "update-desktop-database"
export XDG_DATA_DIRS="$share:/usr/share"

lower() { tr 'A-Z' 'a-z'; }
for name in x.cs1 "upper case.CS1"; do
    head -c 64 /dev/urandom >"$scratch/$name"
    type=$(xdg-mime query filetype "$scratch/$name" | lower)
    [ "$type" = application/x-ciphersaber-1 ] || fail "xdg-mime says '$name' is '$type'"
    type=$(gio info -a standard::content-type "$scratch/$name" | sed -n 's/^ *standard::content-type: //p' | lower)
    [ "$type" = application/x-ciphersaber-1 ] || fail "GIO says '$name' is '$type'"
done
gio info -a standard::icon "$scratch/x.cs1" | grep -q 'application-x-ciphersaber-1' ||
    fail "GIO gives .cs1 files no application-x-ciphersaber-1 icon"

# Both spellings of the type find decrypt, through xdg-mime and through GIO,
# which looks handlers up by the exact type it reports for the file.
detected=$(gio info -a standard::content-type "$scratch/x.cs1" | sed -n 's/^ *standard::content-type: //p')
for type in application/x-ciphersaber-1 application/x-CipherSaber-1 "$detected"; do
    default=$(xdg-mime query default "$type")
    [ "$default" = vaultpair-decrypt.desktop ] || fail "xdg-mime: the default for $type is '$default'"
    gio mime "$type" | head -1 | grep -q 'vaultpair-decrypt.desktop' || fail "GIO: decrypt is not the default for $type"
done
for type in application/octet-stream application/x-zerosize text/plain; do
    ! gio mime "$type" | grep -q vaultpair-encrypt || fail "encrypt was registered for $type"
done

# Icons: size, decodable, and where the pictures are transparent.
alpha() { convert "$1" -format "%[fx:p{$2,$3}.a]" info:; }
hicolor=$share/icons/hicolor
for name in apps/vaultpair-encrypt apps/vaultpair-decrypt mimetypes/application-x-ciphersaber-1; do
    for size in 16 32 48; do
        png=$hicolor/${size}x$size/$name.png
        [ "$(identify -format '%m %w %h' "$png")" = "PNG $size $size" ] || fail "$png is not a ${size}x$size PNG"
    done
    mini=$hicolor/16x16/$name.png
    # The frame: top row, two bottom rows, the outer columns.
    for point in "0 0" "15 0" "7 0" "0 7" "15 7" "0 15" "15 15" "7 14" "7 15"; do
        [ "$(alpha "$mini" $point)" = 0 ] || fail "$mini is not transparent at $point"
    done
    for point in "1 1" "14 1" "1 13" "14 13" "7 7"; do
        [ "$(alpha "$mini" $point)" = 1 ] || fail "$mini is not opaque at $point"
    done
    large=$hicolor/32x32/$name.png
    for point in "0 0" "31 0" "0 31" "31 31" "16 16"; do
        [ "$(alpha "$large" $point)" = 1 ] || fail "$large is not opaque at $point"
    done
done
echo "desktop database ok"
