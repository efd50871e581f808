/*
 * VPianoKeyboard: a keyboard that a host window draws into a rectangle of its client area and
 * passes its mouse messages to; the key under the mouse sounds on the synthesizer and is
 * marked until it is released. Not a window of its own.
 */
#pragma once
#include <windows.h>
#include <mmsystem.h>

#define PIANO_MAX_KEYS 128

class VPianoKeyboard {
  public:
    /* height in sixteenths of the dialog base height, width of a white key in eighths of the
       dialog base width; labelMode 1 small labels, 0 large. */
    VPianoKeyboard(UINT firstOctave, LONG sound, LONG velocity, LONG channel, HMIDIOUT midiOut,
                   int height, int whiteWidth, LONG labelMode);
    virtual ~VPianoKeyboard();

    void SetFirstOctave(UINT octave) { m_firstOctave = octave; }
    void SetVelocity(LONG velocity) { m_velocity = velocity; }
    void SetChannel(LONG channel) { m_channel = channel; }
    void SetMidiOut(HMIDIOUT midiOut) { m_midiOut = midiOut; }

    void Paint(HDC dc, int left, int top, int right, int bottom);
    /* WM_LBUTTONDOWN, WM_MOUSEMOVE or WM_LBUTTONUP at (x, y) of the host's client area;
       nonzero when the point lies in the keys' area. */
    BOOL Mouse(HWND host, int x, int y, UINT message);
    BOOL KeyHitTest(int index, int x, int y) const;
    void KeyPosition(int index, int* left, int* right) const;
    void NoteOn(BYTE key);
    void NoteOff(BYTE key);

    UINT m_firstOctave;
    LONG m_sound;
    LONG m_velocity;
    LONG m_channel;
    HMIDIOUT m_midiOut;
    LONG m_soundingKey;
    int m_whiteWidth;
    LONG m_lastKey;
    LONG m_visibleOctaves;
    int m_octaveWidth;
    POINT m_outlines[PIANO_MAX_KEYS][8];
    LONG m_labelMode;
    int m_blackWidth;
    int m_blackOffset;
    int m_blackHeight;
    int m_labelX;
    int m_labelY;
    HFONT m_font;

  private:
    BYTE KeyNumber(LONG index) const { return static_cast<BYTE>(m_firstOctave * 12 + index); }
    void Mark(HWND host, LONG index);
};
