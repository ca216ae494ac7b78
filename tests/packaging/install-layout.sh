#!/bin/sh
# The install step puts every file where the layout says, into any prefix,
# with DESTDIR staging, and writes nothing outside the prefix.
. "$(dirname "$0")/lib.sh"

expected_files() {  # expected_files PREFIX: the files an install must hold
    p=$1
    echo "$p/bin/vaultpair-install-actions"
    echo "$p/libexec/vaultpair/vaultpair-action"
    # Below the prefix as below the file managers' own library folder.
    echo "$p/${PKGLIBDIR%/vaultpair}/nautilus/extensions-4/libvaultpair-nautilus.so"
    echo "$p/${PKGLIBDIR%/vaultpair}/caja/extensions-2.0/libvaultpair-caja.so"
    echo "$p/share/mime/packages/vaultpair.xml"
    echo "$p/share/metainfo/example.vaultpair.vaultpair.metainfo.xml"
    for language in $LANGUAGES; do echo "$p/share/locale/$language/LC_MESSAGES/vaultpair.mo"; done
    for page in encrypt decrypt vaultpair-install-actions; do echo "$p/share/man/man1/$page.1.gz"; done
    for page in encrypt decrypt vaultpair-install-actions; do echo "$p/share/man/de/man1/$page.1.gz"; done
    for tool in encrypt decrypt; do echo "$p/share/bash-completion/completions/$tool"; done
    echo "$p/share/doc/vaultpair/copyright"
    echo "$p/share/doc/vaultpair/changelog.gz"
    echo "$p/share/vaultpair/actions/thunar-uca.xml"
    for tool in encrypt decrypt; do
        echo "$p/share/vaultpair/actions/nautilus-$tool"
        echo "$p/share/vaultpair/actions/caja-$tool"
    done
    tools_with_actions=encrypt
    if [ "$HAVE_RESOURCE_FILES" = ON ]; then
        tools_with_actions="encrypt decrypt"
        for tool in encrypt decrypt; do echo "$p/share/applications/vaultpair-$tool.desktop"; done
    fi
    for picture in apps/vaultpair-encrypt apps/vaultpair-decrypt mimetypes/application-x-ciphersaber-1 \
                   mimetypes/application-x-ciphersaber-2; do
        echo "$p/share/icons/hicolor/scalable/$picture.svg"
        for size in 16 24 32 48 64 128 256; do echo "$p/share/icons/hicolor/${size}x$size/$picture.png"; done
    done
    for tool in $tools_with_actions; do
        echo "$p/share/nemo/actions/vaultpair-$tool.nemo_action"
        echo "$p/share/kio/servicemenus/vaultpair-$tool.desktop"
        echo "$p/share/vaultpair/actions/vaultpair-$tool.nemo_action"
        echo "$p/share/vaultpair/actions/vaultpair-$tool.servicemenu"
    done
    if [ "$HAVE_TOOLS" = ON ]; then
        echo "$p/bin/encrypt"
        echo "$p/bin/decrypt"
        echo "$p/$PKGLIBDIR/vaultpair-gio.so"
    fi
    for module in $MODULES; do
        echo "$p/$PKGLIBDIR/$module.so"
        echo "$p/share/doc/$module/copyright"
        echo "$p/share/doc/$module/changelog.gz"
    done
}

executables="bin/encrypt bin/decrypt bin/vaultpair-install-actions libexec/vaultpair/vaultpair-action"
executables="$executables share/vaultpair/actions/nautilus-encrypt"
executables="$executables share/vaultpair/actions/nautilus-decrypt share/vaultpair/actions/caja-encrypt"
executables="$executables share/vaultpair/actions/caja-decrypt"

check_tree() {  # check_tree ROOT PREFIX: ROOT holds exactly the install for PREFIX
    root=$1 prefix=$2
    expected_files "$root$prefix" | sort >"$scratch/expected"
    find "${root:-$prefix}" \( -type f -o -type l \) | sort >"$scratch/found"
    if ! cmp -s "$scratch/expected" "$scratch/found"; then
        diff "$scratch/expected" "$scratch/found" >&2 || true
        fail "files installed for prefix $prefix (- missing, + unexpected)"
    fi
    while read -r file; do
        relative=${file#"$root$prefix/"}
        case " $executables " in
            *" $relative "*) [ -x "$file" ] || fail "$relative is not executable" ;;
            *) [ ! -x "$file" ] || fail "$relative should not be executable" ;;
        esac
    done <"$scratch/found"
    # Every path written into a file names the prefix, never the staging folder.
    if [ "$root" != "" ] && grep -rl -F "$root" "$root" >"$scratch/leaks"; then
        cat "$scratch/leaks" >&2
        fail "the staging folder leaked into installed files"
    fi
    grep -q -F "'$prefix/libexec/vaultpair/vaultpair-action'" "$root$prefix/share/vaultpair/actions/nautilus-encrypt" ||
        fail "the Nautilus script does not call $prefix/libexec/vaultpair/vaultpair-action"
}

# Staged the way a package build does it.
install_into /usr "$scratch/stage"
check_tree "$scratch/stage" /usr
install_into /usr/local "$scratch/stage-local"
check_tree "$scratch/stage-local" /usr/local
# A per-user prefix without staging, as a user would run it.
install_into "$scratch/home/.local"
check_tree "" "$scratch/home/.local"

share=$scratch/stage/usr/share
xmllint --noout "$share/mime/packages/vaultpair.xml" || fail "the MIME package does not parse"
{ echo '<actions>'; cat "$share/vaultpair/actions/thunar-uca.xml"; echo '</actions>'; } >"$scratch/uca.xml"
xmllint --noout "$scratch/uca.xml" || fail "the Thunar actions do not parse"
# Every page renders without a warning of groff's (all of them: a bad macro,
# a line that cannot be broken, a missing glyph), and of mandoc's lint where
# it is installed.
for page in "$share"/man/man1/*.1.gz "$share"/man/*/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null) || fail "man $page"
    [ -z "$warnings" ] || fail "man page $page: $warnings"
    if command -v mandoc >/dev/null; then
        warnings=$(gzip -dc "$page" | mandoc -Tlint -W warning 2>&1) || fail "mandoc -Tlint $page: $warnings"
    fi
done
for entry in "$share"/applications/*.desktop; do
    [ -e "$entry" ] || continue
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
done
# What a person reads in the desktop files comes in every language of the catalogues.
[ -n "$LANGUAGES" ] || fail "no languages given"
for language in $LANGUAGES; do
    for entry in "$share"/applications/*.desktop "$share"/nemo/actions/*.nemo_action; do
        [ -e "$entry" ] || continue
        for key in Name Comment; do
            grep -q "^$key\[$language\]=." "$entry" || fail "$entry has no ${key}[$language]"
        done
    done
    for entry in "$share"/kio/servicemenus/*.desktop; do
        grep -q "^Name\[$language\]=." "$entry" || fail "$entry has no Name[$language]"
    done
    # As many comments in the language as English ones: one per type.
    mime=$share/mime/packages/vaultpair.xml
    [ "$(xmllint --xpath "count(//*[local-name()='comment'][@xml:lang='$language'])" "$mime")" = \
        "$(xmllint --xpath "count(//*[local-name()='comment'][not(@xml:lang)])" "$mime")" ] ||
        fail "a MIME type has no comment in $language"
    # Thunar: each action named and described in the language.
    for key in name description; do
        [ "$(xmllint --xpath "count(//action/${key}[@xml:lang='$language'])" "$scratch/uca.xml")" = \
            "$(xmllint --xpath "count(//action)" "$scratch/uca.xml")" ] ||
            fail "a Thunar action has no $key in $language"
    done
done
# An installed tool finds its catalogues beside itself, whatever the prefix.
locale -a | grep -qx de_DE.utf8 || fail "the locale de_DE.UTF-8 is not generated (scripts/install-deps test does it)"
for tool in "$scratch/home/.local/bin/decrypt" "$scratch/stage/usr/bin/decrypt"; do
    said=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u VAULTPAIR_LOCALEDIR LANG=de_DE.UTF-8 \
        VAULTPAIR_WINDOW_SYSTEM=none "$tool" "$scratch/no-such.cs1" 2>&1) && fail "$tool succeeded on a missing file"
    case $said in
        *"konnte nicht entschlüsselt werden"*) ;;
        *) fail "$tool does not speak German: $said" ;;
    esac
done
echo "install layout ok"
