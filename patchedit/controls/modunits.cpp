// Conversions between the layer's stored modulation bytes and what the pages show.
#include "modunits.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

// Converts stored modulation bytes to displayed values and back, with no shared state. The filter
// and envelope functions come in pairs, one for each direction, and limit their results to the
// valid range. For the graph, LfoColumnAngle turns a plot column into an angle that LfoWaveValue
// turns into a height.
double FilterFrequency(int i) {
    i = std::clamp(i, 0, FILTER_TABLE_SIZE - 1);
    return 440.0 * pow(2.0, (i - 69) / 12.0);
}

int FilterIndexForHz(double hz) {
    // The steps run 35, 17, 8, 4, 2, 1, 1, 1, so the search can reach 1 to 139. For 440 Hz it goes
    // 70, 35, 52, 60, 64, 66, 67, 68, 69.
    int i = 70, step = 70;
    for (int n = 0; n < 8; ++n) {
        step = (step & ~1) < 2 ? 1 : step / 2;
        if (hz < FilterFrequency(i))
            i -= step;
        else if (hz > FilterFrequency(i))
            i += step;
    }
    i = std::clamp(i, 0, FILTER_TABLE_SIZE - 1);
    // The search can stop one entry off, or short of 0, so the neighbours are compared by distance
    // in Hz.
    double d = fabs(FilterFrequency(i) - hz);
    int below = std::max(i - 1, 0), above = std::min(i + 1, FILTER_TABLE_SIZE - 1);
    if (fabs(FilterFrequency(below) - hz) < d)
        i = below;
    else if (fabs(FilterFrequency(above) - hz) < d)
        i = above;
    return i;
}

double EnvTimeSeconds(int code) {
    code = std::clamp(code, 0, 255);
    // Each range starts where the last one ends and doubles the step: code 100 is 2.56 + 4 * 0.08
    // = 2.88 s. Codes above 240 stay at 61.44 s.
    if (code < 64) return code * 0.02;
    if (code < 96) return 1.28 + (code - 64) * 0.04;
    if (code < 128) return 2.56 + (code - 96) * 0.08;
    if (code < 160) return 5.12 + (code - 128) * 0.16;
    if (code < 192) return 10.24 + (code - 160) * 0.32;
    if (code < 224) return 20.48 + (code - 192) * 0.64;
    return 40.96 + std::min(code - 224, 16) * 1.28;
}

int EnvTimeCode(double s) {
    // Whole hundredths choose the range, and each factor is the inverse of that range's step. 3.0
    // s gives 96 + 0.44 * 12.5 = 101.5, so code 101.
    double k = trunc(s * 100);
    double t;
    if (k <= 128)
        t = s * 50;
    else if (k <= 256)
        t = 64 + (s - 1.28) * 25;
    else if (k <= 512)
        t = 96 + (s - 2.56) * 12.5;
    else if (k <= 1024)
        t = 128 + (s - 5.12) * 6.25;
    else if (k <= 2048)
        t = 160 + (s - 10.24) * 3.125;
    else if (k <= 4096)
        t = 192 + (s - 20.48) * 1.5625;
    else
        t = 224 + (s - 40.96) * 0.78125;
    // Truncated toward zero, then limited; very large entries stay at the top code.
    if (!(t > 0)) return 0;
    if (t >= 255) return 255;
    return static_cast<int>(t);
}

void FixedSourceName(BYTE code, LPSTR text, int capacity) {
    if (capacity <= 0) return;
    // Code 64 is zero; 127 is set to exactly 1, as the formula would give 0.984375.
    double value = code == 127 ? 1.0 : (code - 64) / 64.0;
    // The sign is printed separately because the whole part of -0.5 is 0: code 32 gives "Fixed
    // -0.50000".
    long digits = static_cast<long>(fabs(value) * 100000);
    snprintf(text, static_cast<size_t>(capacity), "Fixed %s%ld.%05ld", value < 0 ? "-" : "",
             digits / 100000, digits % 100000);
}

void StripAmpersands(LPCSTR text, LPSTR out, int capacity) {
    if (capacity <= 0) return;
    int n = 0;
    // Dropped ampersands do not use up capacity, and one place stays free for the terminator.
    for (; *text && n < capacity - 1; ++text)
        if (*text != '&') out[n++] = *text;
    out[n] = '\0';
}

double LfoWaveValue(int shape, double theta) {
    // Brings the angle into one cycle; floor makes this work for negative angles too.
    double t = theta - floor(theta * 0.15915494309644432) * 6.283185307;
    switch (shape) {
        case 1:
            return sin(theta);
        case 2:
            return t < 3.1415926535 ? 1.0 : -1.0;
        case 3:
            return t < 3.1415926535 ? t * 0.31830988619288864
                                    : (t - 6.283185307) * 0.31830988619288864;
        case 4:
            if (t < 1.57079632675) return t * 0.6366197723857773;
            if (t < 3.1415926535) return 1 - (t - 1.57079632675) * 0.6366197723857773;
            if (t < 4.71238898025) return -(t - 3.1415926535) * 0.6366197723857773;
            return -(1 - (t - 4.71238898025) * 0.6366197723857773);
        default:
            return 0;
    }
}

double LfoColumnAngle(int i, int p, int phase) {
    if (p <= 0) return 0;
    // Phase 4 is 90 degrees, an eighth of the 720 shown: with p = 200, column 0 becomes 25 / 200
    // of 4 pi, or pi / 2.
    return (i + phase * 22.5 / 720.0 * p) / p * 12.566370614;
}
