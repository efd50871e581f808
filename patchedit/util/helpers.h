/*
 * Small helpers shared by the editor's pages: rounding, file names and note names.
 */
#pragma once
#include <windows.h>

/* Rounds x to the nearest integer, halves upwards (-2.5 gives -2, 2.5 gives 3). */
LONGLONG RoundHalfUp(double x);
/* Whether the file can be opened for reading. */
bool FileExists(LPCSTR path);
/* The last component of the system's short form of the path (the whole short path without a
   backslash); empty when the path does not exist. */
void ShortFileName(LPCSTR path, LPSTR name, UINT capacity);
/* "C5" for note 60: the pitch class (flat or sharp spelling) and the octave note / 12. The
   buffer holds at least 5 characters. */
void NoteName(LPSTR text, BYTE note, bool flats);
/* A memory size for the gauges: "1.5 MB", "10 KB", "4.8 KB" (one decimal below 10 KB and from
   a megabyte on). The buffer holds at least 16 characters. */
void FormatMemorySize(LPSTR text, DWORD bytes);
/* Reads a note as a name ("C5", "G#4", "Bb") or as a number ("60"); false when the text is
   not one of those as a whole. */
bool ParseNoteName(LPCSTR text, BYTE* note);
