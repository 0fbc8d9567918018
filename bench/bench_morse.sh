#!/usr/bin/env bash
# Morse accuracy beside multimon-ng: the character error rate (edit distance over the text's
# length) of calvento-cli decode --cw and of multimon-ng -a MORSE_CW on the same files, made by
# ebook2cw (a generator nobody here wrote, at its own sample rate) at 14 to 150 WPM, clean and
# at 20 to 0 dB signal-to-noise, in two tables:
#   - ebook2cw's own noise (-N): its default filter puts the noise in a band about 500 Hz wide
#     around the tone (its 2.1 kHz filter, -B 2100, gives silence in the version we have);
#   - white noise in a 2500 Hz band (300-2800 Hz), added by sox: the SNR is the keyed tone's
#     power over the noise's power in that band.
# Usage: bench/bench_morse.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
cli=$(cd "$build" && pwd)/bin/calvento-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
text="CQ CQ DE K1ABC K1ABC PSE K. UR RST 599 599 NAME JOE QTH BOSTON. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890 HW? 73 DE K1ABC SK"
raw=(-t raw -r 8000 -e signed -b 16 -c 1)
cer() {  # cer TEXT HEARD: percent of characters wrong
    python3 - "$1" "$2" <<'PY'
import sys
a, b = sys.argv[1], " ".join(sys.argv[2].split())
d = list(range(len(b) + 1))
for i in range(1, len(a) + 1):
    prev, d[0] = d[0], i
    for j in range(1, len(b) + 1):
        prev, d[j] = d[j], min(d[j] + 1, d[j - 1] + 1, prev + (a[i - 1] != b[j - 1]))
print(f"{100.0 * d[len(b)] / len(a):.1f}")
PY
}
keyed() {  # keyed WPM [EBOOK2CW OPTIONS...]: m.raw, 8000 Hz
    rm -f m0000.ogg
    echo "$text" | ebook2cw -O -f 700 -w "$@" -o m >/dev/null 2>&1
    sox m0000.ogg "${raw[@]}" m.raw
}
banded() {  # banded SNR: m.raw plus white noise in 300-2800 Hz, SNR dB below the keyed tone
    local seconds peak rms gain
    seconds=$(sox "${raw[@]}" m.raw -n stat 2>&1 | awk '/Length/ {print $3}')
    sox -R -n "${raw[@]}" n.raw synth "$seconds" whitenoise sinc 300-2800 gain -6
    peak=$(sox "${raw[@]}" m.raw -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
    rms=$(sox "${raw[@]}" n.raw -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
    gain=$(python3 -c "import math; print(0.3 * math.sqrt($peak ** 2 / 2 / 10 ** ($1 / 10)) / $rms)")
    sox -m -v 0.3 "${raw[@]}" m.raw -v "$gain" "${raw[@]}" n.raw "${raw[@]}" mn.raw
    mv mn.raw m.raw
}
cell() {  # both decoders on m.raw
    sox "${raw[@]}" m.raw -t raw -r 22050 m22.raw
    ours=$("$cli" decode --cw m.raw | cut -f3 | tr '\n' ' ')
    theirs=$(multimon-ng -q -a MORSE_CW -t raw m22.raw 2>/dev/null | tr '\n' ' ')
    printf " %s / %s |" "$(cer "$text" "$ours")" "$(cer "$text" "$theirs")"
}
for noise in ebook2cw band; do
    if [ $noise = ebook2cw ]; then
        echo "Character error rate, % (calvento / multimon-ng): ebook2cw at 700 Hz, its own noise (-N)"
    else
        echo
        echo "Character error rate, % (calvento / multimon-ng): ebook2cw at 700 Hz, white noise in 300-2800 Hz"
    fi
    printf "| WPM | clean | 20 dB | 10 dB | 6 dB | 3 dB | 0 dB |\n| --- | --- | --- | --- | --- | --- | --- |\n"
    for wpm in 14 20 40 80 120 150; do
        printf "| %s |" "$wpm"
        for snr in clean 20 10 6 3 0; do
            if [ "$snr" = clean ]; then
                keyed "$wpm"
            elif [ $noise = ebook2cw ]; then
                keyed "$wpm" -N "$snr"
            else
                keyed "$wpm"
                banded "$snr"
            fi
            cell
        done
        echo
    done
done
