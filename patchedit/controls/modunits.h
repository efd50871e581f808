/*
 * Units of the layer's modulation data: filter frequencies, envelope time codes, the names of
 * fixed control values and the LFO waveforms, shared by the pages that show them.
 */
#pragma once
#include <windows.h>

/* Number of entries in the filter frequency table: MIDI notes 0-139 in Hz. */
#define FILTER_TABLE_SIZE 140

/* 440 * 2^((i - 69) / 12); i is limited to the table. */
double FilterFrequency(int i);
/* The table index nearest to hz by the table's stepped search. */
int FilterIndexForHz(double hz);

/* An envelope time code (0-255) in seconds. */
double EnvTimeSeconds(int code);
/* Seconds to a time code, limited to 0-255. */
int EnvTimeCode(double seconds);

/* The name of a fixed control value (codes 0-127): "Fixed " and the value with five places. */
void FixedSourceName(BYTE code, LPSTR text, int capacity);

/* The text with every "&" removed. */
void StripAmpersands(LPCSTR text, LPSTR out, int capacity);

/* The value, from -1 to 1, of an LFO shape (1 sine, 2 square, 3 ramp, 4 triangle) at the angle
   theta (radians, any value); 0 for other shapes. */
double LfoWaveValue(int shape, double theta);
/* The angle of column i of a plot p columns wide that covers two cycles shifted by the phase
   index (22.5 degrees a step). */
double LfoColumnAngle(int i, int p, int phase);
