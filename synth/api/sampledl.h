/*
 * What the sample download, the dump file and the bank download share: the blocks built for
 * a downloaded sample and the names taken from a WAV file's path.
 */
#pragma once
#include <afx.h>
#include <zelcom.h>

class WaveFileReader;

#define SAMPLE_HDR_BLOCK_SIZE 46
#define DEFAULT_KEYMAP_SIZE 28
#define DEFAULT_PROGRAM_SIZE 78
#define DEFAULT_STEREO_PROGRAM_SIZE 130

/* The file's name without its folder. */
CString FileNameOfPath(const char* path);
/* The sample header's name for a channel of a WAV file: the file's name (its short 8.3 form
   when the name has 15 characters or more), "l" or "r" for a channel of a stereo file, in
   lower case, at most 16 characters. */
CString SampleHdrName(const char* path, LONG channelSelect, BOOL stereo);
/* A reader that opened with 1 or 2 channels and nonzero rates. */
BOOL IsDownloadableFile(const WaveFileReader& file);

void BuildDownloadedSampleHdr(const char* path, const WaveFileReader& file, WORD id, BOOL loop,
                              LONG rootKey, LONG channelSelect, BYTE* block);
void BuildDefaultKeymap(WORD keymap, WORD sampleHdr, const char* name, BYTE* block);
void BuildDefaultProgram(WORD program, WORD keymap, const char* name, BYTE* block);
void BuildDefaultStereoProgram(WORD program, WORD left, WORD right, const char* name, BYTE* block);
/* Resolution, rate and original size (frames x bits) of a record from its WAV file. */
void FillSampleRecordFromWav(const WaveFileReader& file, SampleRecord* record);
