# new_wine_prefix: makes a throwaway Wine prefix for this run, exports WINEPREFIX
# and WINEDEBUG, and keeps one wineserver running for it, so each program
# started under Wine doesn't pay for a new one. drop_wine_prefix ends it.
new_wine_prefix() {
    export WINEDEBUG=-all
    WINEPREFIX="$(mktemp -d /tmp/quenfrel-wine.XXXXXX)"
    export WINEPREFIX
    echo "Making a Wine prefix in $WINEPREFIX"
    wine wineboot -i >/dev/null 2>&1 || true
    install_wine_fonts
    # Xvfb runs no window manager: unmanaged windows don't wait for one to
    # withdraw them when they close (two seconds a dialog otherwise).
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    # A program that crashes ends at once: the debugger named here doesn't
    # exist, so Wine's own never attaches and keeps the test waiting for ever.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d 'no-debugger.exe' /f \
        >/dev/null 2>&1 || true
    wineserver -w
    wineserver -p
    # Starts Wine's background services now, away from the test runner's
    # output: they would hold its pipes open after each test ends.
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# install_wine_fonts: puts Wine's own fonts (Debian's fonts-wine) into the
# prefix's C:\windows\Fonts. This Wine looks for them in its data folder under
# the path "Z:\usr\share\wine\../fonts", which never resolves (the "/" is no
# separator in a Windows path), so without the copy it has no Marlett: title-bar
# buttons show the letters "0", "1" and "r" in place of their symbols, and
# dialogs fall back from MS Sans Serif to another font.
install_wine_fonts() {
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp -n /usr/share/wine/fonts/* "$fonts/"
}

drop_wine_prefix() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
