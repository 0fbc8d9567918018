#!/usr/bin/env bash
# Morse accuracy beside multimon-ng: the character error rate (edit distance over the text's
# length) of calvento-cli decode --cw and of multimon-ng -a MORSE_CW on the same files, made by
# ebook2cw (a generator nobody here wrote, at its own sample rate) at 14 to 150 WPM, in two
# tables:
#   - white noise in a receiver's 2500 Hz passband (300-2800 Hz), added by sox: the SNR is the
#     keyed tone's power over the noise's power in that band (clean, 20 to 0 dB);
#   - ebook2cw's own noise (-N, which it takes from -10 to 10 dB), through its 500 Hz filter
#     centred on 800 Hz (the only centre it has; its 2.1 kHz filter gives silence in the version
#     we have), with the tone on 800 Hz. Its SNR is not one in a 2500 Hz band: the table's last
#     row measures, at 20 WPM, what SNR in that band puts as much noise at the tone.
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
keyed() {  # keyed WPM PITCH [EBOOK2CW OPTIONS...]: m.raw, 8000 Hz
    local wpm=$1 pitch=$2
    shift 2
    rm -f m0000.ogg
    echo "$text" | ebook2cw -O -f "$pitch" -w "$wpm" "$@" -o m >/dev/null 2>&1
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
# passband CLEAN NOISY PITCH: the SNR in a 2500 Hz band of the noise's density at the tone. The
# noise is measured in the word gaps, the tone in the dashes (less that noise), both through a
# filter 100 Hz wide on the tone.
passband() {
    python3 - "$@" <<'PY'
import array, math, subprocess, sys
raw = ["-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1"]
clean = array.array("h", open(sys.argv[1], "rb").read())
noisy = array.array("h", open(sys.argv[2], "rb").read())
pitch = float(sys.argv[3])
n = min(len(clean), len(noisy))
sounding = [False] * n  # a tone within 5 ms
near = -10**9
for i in range(n):
    near = i if abs(clean[i]) > 300 else near
    sounding[i] = i - near < 40
near = 10**9
for i in reversed(range(n)):
    near = i if abs(clean[i]) > 300 else near
    sounding[i] = sounding[i] or near - i < 40
def pieces(tone, shortest, margin):
    out, i = array.array("h"), 0
    while i < n:
        j = i
        while j < n and sounding[j] == sounding[i]:
            j += 1
        if sounding[i] == tone and j - i >= shortest:
            out.extend(noisy[i + margin:j - margin])
        i = j
    return out
def power(x):
    band = f"{pitch - 50:.0f}-{pitch + 50:.0f}"
    y = array.array("h", subprocess.run(["sox"] + raw + ["-"] + raw + ["-", "sinc", band],
                                        input=x.tobytes(), capture_output=True).stdout)[400:-400]
    return sum(v * v for v in y) / max(1, len(y))
noise = power(pieces(False, 2000, 400))
tone = power(pieces(True, 1200, 300)) - noise
print(f"{10 * math.log10(tone / (noise / 100 * 2500)):.1f}" if noise > 0 and tone > 0 else "?")
PY
}
cell() {  # both decoders on m.raw
    sox "${raw[@]}" m.raw -t raw -r 22050 m22.raw
    ours=$("$cli" decode --cw m.raw | cut -f3 | tr '\n' ' ')
    theirs=$(multimon-ng -q -a MORSE_CW -t raw m22.raw 2>/dev/null | tr '\n' ' ')
    printf " %s / %s |" "$(cer "$text" "$ours")" "$(cer "$text" "$theirs")"
}
speeds=(14 20 40 80 120 150)

echo "Character error rate, % (calvento / multimon-ng): ebook2cw at 700 Hz, white noise in 300-2800 Hz"
printf "| WPM | clean | 20 dB | 10 dB | 6 dB | 3 dB | 0 dB |\n| --- | --- | --- | --- | --- | --- | --- |\n"
for wpm in "${speeds[@]}"; do
    printf "| %s |" "$wpm"
    for snr in clean 20 10 6 3 0; do
        keyed "$wpm" 700
        [ "$snr" != clean ] && banded "$snr"
        cell
    done
    echo
done

echo
echo "Character error rate, % (calvento / multimon-ng): ebook2cw at 800 Hz, its own noise (-N, 500 Hz filter)"
levels=(10 6 3 0 -3)
printf "| WPM |"
for snr in "${levels[@]}"; do printf " -N %s |" "$snr"; done
printf "\n| --- |"
for snr in "${levels[@]}"; do printf " --- |"; done
echo
for wpm in "${speeds[@]}"; do
    printf "| %s |" "$wpm"
    for snr in "${levels[@]}"; do
        keyed "$wpm" 800 -N "$snr"
        cell
    done
    echo
done
keyed 20 800
mv m.raw clean.raw
printf "| SNR in 2500 Hz |"
for snr in "${levels[@]}"; do
    keyed 20 800 -N "$snr"
    printf " %s dB |" "$(passband clean.raw m.raw 800)"
done
echo
