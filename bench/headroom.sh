#!/bin/bash
# How far above its input's peak each factory program's output goes, for
# steady tones and for a few mixes, with input peaks at LEVEL dBFS. Peaks are
# sample peaks read from 32-bit float renders, which keep what passes full
# scale.
#
# A program rings up on a held tone that meets one of its modes, and the
# modes are narrow (a few hundredths of a semitone), so a grid of tones
# misses most of them. The reverb is linear, so the script finds the tones
# from each program's impulse response instead: its spectrum (both
# channels, bins of about 0.02 Hz) gives the gain a steady tone of any
# frequency meets. The three largest peaks between FROM and TO Hz (at least
# 2 Hz apart) and the equal-tempered note (A4 = 440 Hz) with the largest
# gain are then rendered as sine tones held for SECONDS and fed to both
# inputs, and their peaks measured. The mixes, each scaled to peak at LEVEL:
# the demo input, pink noise, pink noise bursts (half a second each second)
# and a held C major chord (C4 E4 G4 C5). Last, the worst tone and the worst
# mix are rendered again 4 dB louder, to show the peaks follow the input.
#
#   bench/headroom.sh [--render PATH] [--rates "44100 48000"] [--level DB] [--from HZ] [--to HZ]
#                     [--seconds S] [--jobs N] [--programs "0 1 ..."]
#
# --render   the quendralux-render to use (default build/bin/quendralux-render,
#            which renders through build/Quendralux.vst3)
# --rates    sample rates to render at (default 44100 48000)
# --level    the input's peak in dBFS (default -6)
# --from/--to  the tones' range (default 65.41 and 2093.0 Hz: C2 to C7)
# --seconds  how long each tone and mix lasts (default 10)
# --jobs     renders run at once (default 8)
# About 350 renders: a minute or two on 8 cores.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
render="$here/build/bin/quendralux-render"
rates="44100 48000"
level=-6
from=65.41
to=2093.0
seconds=10
jobs=8
programs=$(seq 0 18)
while [ $# -gt 0 ]; do
    case "$1" in
    --render) render="$2"; shift ;;
    --rates) rates="$2"; shift ;;
    --level) level="$2"; shift ;;
    --from) from="$2"; shift ;;
    --to) to="$2"; shift ;;
    --seconds) seconds="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --programs) programs="$2"; shift ;;
    *) echo "usage: $0 [--render PATH] [--rates \"44100 48000\"] [--level DB] [--from HZ] [--to HZ]" \
            "[--seconds S] [--jobs N] [--programs \"0 1 ...\"]" >&2; exit 2 ;;
    esac
    shift
done
[ -x "$render" ] || { echo "missing: $render (cmake --build build --target quendralux-render quendralux)" >&2; exit 1; }
[ -f "$here/build/demo-input.wav" ] || { echo "missing: build/demo-input.wav (the build makes it)" >&2; exit 1; }
command -v sox >/dev/null || { echo "missing: sox" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# peak, spectrum and impulse, in C: sox clips float input at full scale when
# it reads it, and there is no FFT at hand in a shell.
cat >"$work/hr.c" <<'EOF'
/* peak: the sample peak of a float WAVE stream on standard input, in dBFS.
   spectrum FROM TO: the largest gains of an impulse response on standard
   input between FROM and TO Hz (either channel): three peaks at least 2 Hz
   apart, and the equal-tempered note (A4 = 440 Hz) with the largest gain.
   impulse RATE SECONDS: a mono float WAVE of one full-scale sample and
   silence after it, on standard output. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static float* readWave(uint32_t* rate, uint16_t* channels, size_t* frames) {
    unsigned char h[12], c[8], fmt[16] = {0};
    uint32_t size;
    if (fread(h, 1, 12, stdin) != 12 || memcmp(h, "RIFF", 4)) return NULL;
    for (;;) {
        if (fread(c, 1, 8, stdin) != 8) return NULL;
        memcpy(&size, c + 4, 4);
        if (!memcmp(c, "data", 4)) break;
        for (uint32_t i = 0; i < size + (size & 1); ++i) {
            int v = getchar();
            if (v == EOF) return NULL;
            if (i < sizeof fmt && !memcmp(c, "fmt ", 4)) fmt[i] = (unsigned char)v;
        }
    }
    uint16_t bits;
    memcpy(channels, fmt + 2, 2);
    memcpy(rate, fmt + 4, 4);
    memcpy(&bits, fmt + 14, 2);
    if (bits != 32 || *channels == 0) { fputs("not a 32-bit float WAVE\n", stderr); return NULL; }
    size_t cap = 1 << 20, n = 0, got;
    float* x = malloc(cap * sizeof *x);
    while (x && (got = fread(x + n, sizeof *x, cap - n, stdin)) > 0) {
        n += got;
        if (n == cap) x = realloc(x, (cap *= 2) * sizeof *x);
    }
    *frames = n / *channels;
    return x;
}

static void fft(double* re, double* im, size_t n) {
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            double t = re[i]; re[i] = re[j]; re[j] = t;
            t = im[i]; im[i] = im[j]; im[j] = t;
        }
    }
    double* c = malloc(n / 2 * sizeof *c);
    double* s = malloc(n / 2 * sizeof *s);
    for (size_t k = 0; k < n / 2; ++k) { c[k] = cos(2 * M_PI * k / n); s[k] = -sin(2 * M_PI * k / n); }
    for (size_t len = 2; len <= n; len <<= 1) {
        size_t step = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                double wr = c[k * step], wi = s[k * step];
                size_t a = i + k, b = a + len / 2;
                double xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - xr; im[b] = im[a] - xi;
                re[a] += xr; im[a] += xi;
            }
    }
    free(c);
    free(s);
}

int main(int argc, char** argv) {
    uint32_t rate;
    uint16_t channels;
    size_t frames;
    if (argc == 4 && !strcmp(argv[1], "impulse")) {
        uint32_t r = (uint32_t)atol(argv[2]), n = (uint32_t)(atof(argv[3]) * r), bytes = 4 * n, rb = 4 * r;
        uint32_t riff = 38 + bytes, fsize = 18;
        uint16_t tag = 3, ch = 1, align = 4, bits = 32, extra = 0;
        fwrite("RIFF", 1, 4, stdout); fwrite(&riff, 4, 1, stdout); fwrite("WAVEfmt ", 1, 8, stdout);
        fwrite(&fsize, 4, 1, stdout); fwrite(&tag, 2, 1, stdout); fwrite(&ch, 2, 1, stdout);
        fwrite(&r, 4, 1, stdout); fwrite(&rb, 4, 1, stdout); fwrite(&align, 2, 1, stdout);
        fwrite(&bits, 2, 1, stdout); fwrite(&extra, 2, 1, stdout); fwrite("data", 1, 4, stdout); fwrite(&bytes, 4, 1, stdout);
        for (uint32_t i = 0; i < n; ++i) { float v = i == 0 ? 1.0f : 0.0f; fwrite(&v, 4, 1, stdout); }
        return 0;
    }
    float* x = readWave(&rate, &channels, &frames);
    if (!x) return 1;
    if (argc == 2 && !strcmp(argv[1], "peak")) {
        float p = 0;
        for (size_t i = 0; i < frames * channels; ++i) p = fmaxf(p, fabsf(x[i]));
        printf("%.2f\n", 20 * log10(p));
        return 0;
    }
    if (argc != 4 || strcmp(argv[1], "spectrum")) return 2;
    double from = atof(argv[2]), to = atof(argv[3]);
    size_t n = 1 << 16;
    while (n < frames) n <<= 1;
    double *re = malloc(n * sizeof *re), *im = malloc(n * sizeof *im), *g = calloc(n / 2, sizeof *g);
    for (uint16_t ch = 0; ch < channels; ++ch) {
        for (size_t i = 0; i < n; ++i) { re[i] = i < frames ? x[i * channels + ch] : 0; im[i] = 0; }
        fft(re, im, n);
        for (size_t k = 0; k < n / 2; ++k) g[k] = fmax(g[k], re[k] * re[k] + im[k] * im[k]);
    }
    double hz = (double)rate / n;
    size_t k0 = (size_t)ceil(from / hz), k1 = (size_t)floor(to / hz);
    size_t apart = (size_t)(2 / hz), picked[3];
    for (int p = 0; p < 3; ++p) {
        size_t best = 0;
        for (size_t k = k0; k <= k1 && k < n / 2; ++k) {
            int near = 0;
            for (int q = 0; q < p; ++q) near |= (k + apart > picked[q] && k < picked[q] + apart);
            if (!near && (best == 0 || g[k] > g[best])) best = k;
        }
        picked[p] = best;
        printf("peak %.3f %.2f\n", best * hz, 10 * log10(g[best]));
    }
    int worst = 0;
    double worstGain = -1;
    for (int m = 0; m <= 127; ++m) {
        double f = 440 * pow(2, (m - 69) / 12.0);
        if (f < from || f > to) continue;
        double k = f / hz, t = k - floor(k);
        double v = g[(size_t)k] * (1 - t) + g[(size_t)k + 1] * t;
        if (v > worstGain) { worstGain = v; worst = m; }
    }
    printf("note %.3f %.2f\n", 440 * pow(2, (worst - 69) / 12.0), 10 * log10(worstGain));
    return 0;
}
EOF
cc -O2 -o "$work/hr" "$work/hr.c" -lm

# The inputs made once per rate and level: the impulse and the mixes.
make_inputs() {
    local rate=$1 lvl=$2 d="$work/in-$1-$2"
    mkdir -p "$d"
    "$work/hr" impulse "$rate" 0.1 >"$d/impulse.wav"
    sox -R "$here/build/demo-input.wav" -b 32 -e float "$d/demo.wav" rate -v "$rate" gain -n "$lvl"
    sox -R -n -r "$rate" -c 2 -b 32 -e float "$d/pink.wav" synth "$seconds" pinknoise gain -n "$lvl"
    sox -R -n -r "$rate" -c 2 -b 32 -e float "$d/burst.wav" synth 0.5 pinknoise
    sox -R -n -r "$rate" -c 2 -b 32 -e float "$d/gap.wav" trim 0 0.5
    local parts=() i
    for ((i = 0; i < seconds; ++i)); do parts+=("$d/burst.wav" "$d/gap.wav"); done
    sox -R "${parts[@]}" "$d/bursts.wav" gain -n "$lvl"
    sox -R -n -r "$rate" -b 32 -e float "$d/chord.wav" synth "$seconds" sine 261.63 sine 329.63 sine 392.00 \
        sine 523.25 channels 1 gain -n "$lvl"
    rm "$d/burst.wav" "$d/gap.wav"
}

# One job, a rate and a program: lines "RATE PROGRAM tone|note|mix NAME PEAK".
cat >"$work/job.sh" <<'EOF'
#!/bin/bash
set -euo pipefail
work=$1 render=$2 seconds=$3 from=$4 to=$5 level=$6 rate=$7 program=$8
d="$work/in-$rate-$level"
out() { ZIQ_NOISE_SEED=1 "$render" "$@" - --program "$program" --quiet | "$work/hr" peak; }
tone() {
    local file
    file=$(mktemp --suffix=.wav "$work/tone-XXXXXX")
    sox -R -n -r "$rate" -b 32 -e float "$file" synth "$seconds" sine "$1" vol "${level}dB"
    echo "$rate $program $2 $1 $(out "$file" --tail 0.5)"
    rm "$file"
}
ZIQ_NOISE_SEED=1 "$render" "$d/impulse.wav" - --program "$program" --quiet |
    "$work/hr" spectrum "$from" "$to" >"$work/spectrum-$rate-$program"
while read -r kind f gain; do
    tone "$f" "$kind"
done <"$work/spectrum-$rate-$program"
for mix in demo pink bursts chord; do
    echo "$rate $program mix $mix $(out "$d/$mix.wav")"
done
EOF
chmod +x "$work/job.sh"

for rate in $rates; do make_inputs "$rate" "$level"; done
results="$work/results"
for rate in $rates; do for program in $programs; do echo "$rate $program"; done; done |
    xargs -P "$jobs" -L 1 "$work/job.sh" "$work" "$render" "$seconds" "$from" "$to" "$level" >"$results"

note() {
    awk -v f="$1" 'BEGIN {
        split("C C# D D# E F F# G G# A A# B", n, " ")
        m = 69 + 12 * log(f / 440) / log(2); k = int(m + 0.5); c = int((m - k) * 100 + (m > k ? 0.5 : -0.5))
        printf "%s%d%s", n[k % 12 + 1], int(k / 12) - 1, (c ? sprintf("%+d", c) : "")
    }'
}
echo "output sample peaks in dBFS, input peaks at $level dBFS; tones held $seconds s, $from to $to Hz"
for rate in $rates; do
    echo
    printf "%-6s %-7s %-24s %6s %-6s %6s %7s %7s %7s %7s\n" "$rate" program "worst tone" peak note peak demo pink \
        bursts chord
    for program in $programs; do
        read -r f peak < <(awk -v r="$rate" -v p="$program" '$1 == r && $2 == p && $3 == "peak" { print $4, $5 }' \
            "$results" | sort -k2 -g -r | head -1)
        read -r nf npeak < <(awk -v r="$rate" -v p="$program" '$1 == r && $2 == p && $3 == "note" { print $4, $5 }' \
            "$results")
        row=$(printf "%-6s %-7s %-24s %6s %-6s %6s" "" "$program" "$(note "$f") ($f Hz)" "$peak" "$(note "$nf")" "$npeak")
        for mix in demo pink bursts chord; do
            row+=$(awk -v r="$rate" -v p="$program" -v m="$mix" '$1 == r && $2 == p && $3 == "mix" && $4 == m {
                printf " %7s", $5 }' "$results")
        done
        echo "$row"
    done
done

echo
louder=$(awk -v l="$level" 'BEGIN { print l + 4 }')
again() { ZIQ_NOISE_SEED=1 "$render" "$1" - --program "$2" --tail 0.5 --quiet | "$work/hr" peak; }
read -r rate program f peak < <(awk '$3 == "peak" || $3 == "note" { print $1, $2, $4, $5 }' "$results" |
    sort -k4 -g -r | head -1)
sox -R -n -r "$rate" -b 32 -e float "$work/louder.wav" synth "$seconds" sine "$f" vol "${louder}dB"
echo "worst tone: $(note "$f") ($f Hz), program $program at $rate Hz: $peak dBFS;" \
    "at $louder dBFS $(again "$work/louder.wav" "$program") dBFS"
read -r rate program mix peak < <(awk '$3 == "mix" { print $1, $2, $4, $5 }' "$results" | sort -k4 -g -r | head -1)
make_inputs "$rate" "$louder"
echo "worst mix: $mix, program $program at $rate Hz: $peak dBFS;" \
    "at $louder dBFS $(again "$work/in-$rate-$louder/$mix.wav" "$program") dBFS"
