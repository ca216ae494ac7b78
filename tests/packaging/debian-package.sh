#!/bin/sh
# The Debian package builds with CPack, holds the installed tree under /usr,
# declares its library dependencies, and lintian finds no errors in it.
. "$(dirname "$0")/lib.sh"

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
# CPack writes its staging tree and the package into a folder of our own.
(cd "$BUILD_DIR" && cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$scratch/cpack") \
    >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(ls "$scratch"/cpack/vaultpair_*.deb)
[ -f "$deb" ] || fail "no vaultpair_*.deb"

[ "$(dpkg-deb -f "$deb" Package)" = vaultpair ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libc6' || fail "no libc6 in Depends: $depends"
if [ "$HAVE_TOOLS" = ON ]; then
    for library in libfltk1.3 libx11-6; do
        echo "$depends" | grep -q "$library" || fail "no $library in Depends: $depends"
    done
fi
# No maintainer scripts: the caches are refreshed by the desktop packages' triggers.
dpkg-deb -e "$deb" "$scratch/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$scratch/control/$script" ] || fail "the package has a $script script"
done

# The package's files are exactly what `cmake --install` puts under /usr.
dpkg-deb -x "$deb" "$scratch/root"
install_into /usr "$scratch/stage"
(cd "$scratch/root" && find . \( -type f -o -type l \) | sort) >"$scratch/in-package"
(cd "$scratch/stage" && find . \( -type f -o -type l \) | sort) >"$scratch/installed"
if ! cmp -s "$scratch/in-package" "$scratch/installed"; then
    diff "$scratch/installed" "$scratch/in-package" >&2 || true
    fail "the package differs from the install (- only installed, + only packaged)"
fi
for file in usr/share/mime/packages/vaultpair.xml usr/share/doc/vaultpair/copyright \
            usr/share/doc/vaultpair/changelog.gz usr/share/man/man1/encrypt.1.gz usr/share/man/man1/decrypt.1.gz; do
    [ -f "$scratch/root/$file" ] || fail "the package lacks /$file"
done
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1; print } END { exit bad }' >&2 ||
    fail "files not owned by root in the package"

if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1 || true
    grep -v 'running with root privileges' "$scratch/lintian" || true
    if grep -q '^E:' "$scratch/lintian"; then fail "lintian reports errors"; fi
else
    echo "lintian not installed: not run"
fi
echo "debian package ok"
