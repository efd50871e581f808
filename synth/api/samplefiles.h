/*
 * Finding a sample's WAV file again: the folders searched, the user's substitute, and the
 * file name that an old bank's sample-header name stands for.
 */
#pragma once
#include <afx.h>

#include <vector>

/* Folders (each ending in "\") in the order they were added; no text twice. */
typedef std::vector<CString> SampleSearchList;

/* The path cut to its drive and folder, ending in "\". */
void FolderOfPath(CString& path);
void AddFolderOf(SampleSearchList& list, const char* filePath);
/* 1 and the path in the first folder that holds the name; else 0 and an empty path. */
int FindInFolders(const SampleSearchList& list, CString& out, const char* fileName);
/* 1 when the file exists, is found in a folder of the list, or the user chose a substitute
   (whose folder then joins the list); else 0. */
int LocateSampleFile(CString& out, SampleSearchList& list, const char* filePath);
/* The open-file dialog for a WAV file, prefilled with the name (MAX_PATH characters);
   nonzero when a file was chosen (its path is then in the buffer). */
int ChooseWaveFile(char* fileName);
/* The box that asks for a substitute of a missing file; TRUE for OK. */
BOOL AskForSubstitute(const char* fileName);
/* The WAV file an old bank's sample-header name stands for: extension (from the first ".",
   any case) ".wavl" or ".wavr" for ".wav" with channel 1 or 2, ".wav" with channel 1. */
int WavNameFromSampleHdr(const BYTE* block, CString& fileName, LONG* channelSelect);
/* Whether a file exists at the path (not a folder). */
BOOL FileExists(const char* path);
