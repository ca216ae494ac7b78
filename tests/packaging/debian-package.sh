#!/bin/sh
# The Debian packages build with CPack: the tools' package and one package
# per window toolkit's module (MODULES), which together hold the installed
# tree under /usr, declare their library dependencies (the tools' none of a
# toolkit), carry no test seams, and lintian finds no errors in them.
. "$(dirname "$0")/lib.sh"

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
# CPack writes its staging tree and the package into a folder of our own.
(cd "$BUILD_DIR" && cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$scratch/cpack") \
    >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(ls "$scratch"/cpack/vaultpair_*.deb)
[ -f "$deb" ] || fail "no vaultpair_*.deb"
module_debs=
for module in $MODULES; do
    module_deb=$(ls "$scratch"/cpack/"$module"_*.deb 2>/dev/null) || fail "no ${module}_*.deb"
    module_debs="$module_debs $module_deb"
    [ "$(dpkg-deb -f "$module_deb" Package)" = "$module" ] || fail "package name of $module_deb"
    module_depends=$(dpkg-deb -f "$module_deb" Depends)
    echo "$module_depends" | grep -q "vaultpair (= $(dpkg-deb -f "$deb" Version))" ||
        fail "$module does not depend on the tools of its version: $module_depends"
    dpkg-deb -f "$deb" Recommends | grep -q "$module" || fail "the tools do not recommend $module"
    # Only the module and its papers.
    dpkg-deb -c "$module_deb" | awk '{ print $6 }' | grep -v '/$' |
        grep -v -e "^./usr/$PKGLIBDIR/$module.so$" -e "^./usr/share/doc/$module/" >&2 &&
        fail "$module holds more than its module"
done
dpkg-deb -f "$scratch"/cpack/vaultpair-gtk_*.deb Depends | grep -q libgtk-3-0 || fail "vaultpair-gtk does not depend on GTK"

[ "$(dpkg-deb -f "$deb" Package)" = vaultpair ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libc6' || fail "no libc6 in Depends: $depends"
# Loaded by its soname when a folder is archived, so named by hand.
echo "$depends" | grep -q 'libarchive13' || fail "no libarchive13 in Depends: $depends"
if [ "$HAVE_TOOLS" = ON ]; then
    # No toolkit, X or font library: a server installs the tools alone. FLTK
    # is built into the tools until it is a module of its own.
    for library in libgtk libqt5 libwayland libcairo libpango libfontconfig libfreetype libfltk libx11; do
        case " $MODULES " in
            *" vaultpair-fltk "*) ;;
            *) case $library in libfltk | libx11 | libfontconfig) continue ;; esac ;;
        esac
        if echo "$depends" | grep -qi "$library"; then fail "$library in the tools' Depends: $depends"; fi
    done
    # GIO's services come with the tools, as a module of theirs.
    dpkg-deb -c "$deb" | grep -q "\./usr/$PKGLIBDIR/vaultpair-gio.so$" || fail "the tools' package lacks vaultpair-gio.so"
    # PNG writing is for the build machine only.
    ! echo "$depends" | grep -q libpng || fail "the package depends on libpng: $depends"
fi
dpkg-deb -f "$deb" Recommends | grep -q 'gettext-base' || fail "no gettext-base in Recommends"
# No maintainer scripts: the caches are refreshed by the desktop packages' triggers.
dpkg-deb -e "$deb" "$scratch/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$scratch/control/$script" ] || fail "the package has a $script script"
done

# The packages' files are exactly what `cmake --install` puts under /usr.
for package in $deb $module_debs; do dpkg-deb -x "$package" "$scratch/root"; done
install_into /usr "$scratch/stage"
(cd "$scratch/root" && find . \( -type f -o -type l \) | sort) >"$scratch/in-package"
(cd "$scratch/stage" && find . \( -type f -o -type l \) | sort) >"$scratch/installed"
if ! cmp -s "$scratch/in-package" "$scratch/installed"; then
    diff "$scratch/installed" "$scratch/in-package" >&2 || true
    fail "the package differs from the install (- only installed, + only packaged)"
fi
# The menu extensions sit where Nautilus and Caja read them, and the per-user
# command knows it, so it puts no scripts beside them.
for manager in nautilus:libnautilus-extension-4 caja:libcaja-extension; do
    folder=$(pkg-config --variable=extensiondir "${manager#*:}")
    [ -f "$scratch/root$folder/libvaultpair-${manager%%:*}.so" ] || fail "no ${manager%%:*} extension in $folder"
    grep -qx "${manager%%:*}_extension='$folder/libvaultpair-${manager%%:*}.so'" \
        "$scratch/root/usr/bin/vaultpair-install-actions" || fail "vaultpair-install-actions misses the ${manager%%:*} extension"
done
dpkg-deb -f "$deb" Enhances | grep -q 'nautilus' || fail "the package does not say it enhances nautilus"
# The package's programs are stripped; their resources must survive that.
if [ "$HAVE_TOOLS" = ON ] && [ -n "${FILETYPES:-}" ]; then
    for tool in encrypt decrypt; do
        "$FILETYPES" "$scratch/root/usr/bin/$tool" >/dev/null || fail "the packaged $tool lost its resources"
    done
fi
# The packaged programs carry no test seams: they ignore the scripted window
# system and the fault injection that the build tree's programs obey.
if [ "$HAVE_TOOLS" = ON ]; then
    grep -q VAULTPAIR_SCRIPT "$BUILD_DIR/tools/encrypt/encrypt" ||
        fail "the build tree's encrypt has no scripted window system to compare with"
    grep -q VAULTPAIR_PAUSE "$BUILD_DIR/tools/encrypt/encrypt" ||
        fail "the build tree's encrypt has no pause points to compare with"
    # Nor does the GTK module carry its layout report.
    build_module=$(find "$BUILD_DIR" -name vaultpair-gtk.so -print -quit)
    packaged_module=$(find "$scratch/root" -name vaultpair-gtk.so -print -quit)
    if [ -n "$build_module" ]; then
        [ -n "$packaged_module" ] || fail "the package has no GTK module"
        grep -q VAULTPAIR_GTK_LAYOUT_REPORT "$build_module" ||
            fail "the build tree's GTK module has no layout report to compare with"
        ! grep -q VAULTPAIR_GTK_LAYOUT_REPORT "$packaged_module" || fail "the packaged GTK module carries the layout report"
    fi
    for tool in encrypt decrypt; do
        ! grep -q VAULTPAIR_SCRIPT "$scratch/root/usr/bin/$tool" || fail "the packaged $tool carries the scripted window system"
        ! grep -q VAULTPAIR_PAUSE "$scratch/root/usr/bin/$tool" || fail "the packaged $tool carries the pause points"
    done
    printf 'type secret\nclick okay\n' >"$scratch/answer"
    # seams_run PROGRAM FILE: with no display and no terminal, what a scripted
    # window system and an armed fault would change.
    seams_run() {
        env -u DISPLAY VAULTPAIR_WINDOW_SYSTEM=scripted VAULTPAIR_SCRIPT="$scratch/answer" VAULTPAIR_FAULT=bogus \
            setsid "$1" "$2" </dev/null >"$scratch/seams.out" 2>&1 || true
    }
    mkdir -p "$scratch/seams"
    printf 'plain text\n' >"$scratch/seams/built.txt"
    seams_run "$BUILD_DIR/tools/encrypt/encrypt" "$scratch/seams/built.txt"
    grep -q 'VAULTPAIR_FAULT: ignoring malformed item' "$scratch/seams.out" || fail "the build tree ignores VAULTPAIR_FAULT"
    [ -f "$scratch/seams/built.txt.cs1" ] || fail "the build tree's encrypt did not follow the script"
    printf 'plain text\n' >"$scratch/seams/packaged.txt"
    seams_run "$scratch/root/usr/bin/encrypt" "$scratch/seams/packaged.txt"
    ! grep -q VAULTPAIR_FAULT "$scratch/seams.out" || { cat "$scratch/seams.out" >&2; fail "the package reads VAULTPAIR_FAULT"; }
    grep -q "unknown window system 'scripted'" "$scratch/seams.out" ||
        { cat "$scratch/seams.out" >&2; fail "the package accepts VAULTPAIR_WINDOW_SYSTEM=scripted"; }
    [ ! -e "$scratch/seams/packaged.txt.cs1" ] || fail "the packaged encrypt followed the script"
fi
for file in usr/share/mime/packages/vaultpair.xml usr/share/doc/vaultpair/copyright \
            usr/share/doc/vaultpair/changelog.gz usr/share/man/man1/encrypt.1.gz usr/share/man/man1/decrypt.1.gz; do
    [ -f "$scratch/root/$file" ] || fail "the package lacks /$file"
done
for package in $deb $module_debs; do
    dpkg-deb -c "$package" | awk '$2 != "root/root" { bad = 1; print } END { exit bad }' >&2 ||
        fail "files not owned by root in $package"
done

# Built with Debian's hardening: every ELF file has its relocations read-only
# and bound at start, and is position-independent; the tools call the
# stack protector and fortified libc functions.
if [ "${HARDENED:-OFF}" = ON ]; then
    elves=0
    find "$scratch/root" -type f >"$scratch/files"
    while IFS= read -r file; do
        head -c 4 "$file" | grep -q 'ELF' || continue
        elves=$((elves + 1))
        name=${file#"$scratch/root"}
        readelf -hW "$file" | grep -q 'Type: *DYN' || fail "$name is not position-independent"
        readelf -lW "$file" | grep -q GNU_RELRO || fail "$name has no RELRO"
        readelf -dW "$file" | grep -Eq 'BIND_NOW|Flags:.* NOW' || fail "$name does not bind at start (BIND_NOW)"
    done <"$scratch/files"
    [ "$elves" -gt 2 ] || fail "only $elves ELF files in the package"
    for tool in encrypt decrypt; do
        symbols=$(readelf -sW --dyn-syms "$scratch/root/usr/bin/$tool")
        echo "$symbols" | grep -q '__stack_chk_fail' || fail "$tool has no stack protector"
        echo "$symbols" | grep -Eq '__[a-z_]+_chk(@|$)' || fail "$tool calls no fortified function"
    done
fi

if command -v lintian >/dev/null; then
    # shellcheck disable=SC2086 # one word per package
    lintian --tag-display-limit 0 --pedantic --info "$deb" $module_debs >"$scratch/lintian" 2>&1 || true
    grep -v 'running with root privileges' "$scratch/lintian" || true
    if grep -q '^E:' "$scratch/lintian"; then fail "lintian reports errors"; fi
    if [ "${HARDENED:-OFF}" = ON ] && grep -q 'hardening-' "$scratch/lintian"; then
        fail "lintian finds the hardening incomplete"
    fi
else
    echo "lintian not installed: not run"
fi
echo "debian package ok"
