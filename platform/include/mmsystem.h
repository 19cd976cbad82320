/*
 * Velorin's own declarations of the multimedia MIDI functions the program uses,
 * written from the public API documentation.
 */
#ifndef VELORIN_PLATFORM_MMSYSTEM_H
#define VELORIN_PLATFORM_MMSYSTEM_H

#include <windows.h>

typedef UINT MMRESULT;
typedef UINT MMVERSION;

/* Each handle points to its own incomplete struct, so passing an input handle where an output
   handle is expected fails to compile. */
typedef struct HMIDIOUT__ *HMIDIOUT;
typedef HMIDIOUT *LPHMIDIOUT;
typedef struct HMIDIIN__ *HMIDIIN;
typedef HMIDIIN *LPHMIDIIN;

/* The count includes the terminating null, so szPname holds at most 31 characters. */
#define MAXPNAMELEN 32

/* Result codes */
#define MMSYSERR_BASE 0
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR (MMSYSERR_BASE + 1)
#define MMSYSERR_BADDEVICEID (MMSYSERR_BASE + 2)
#define MMSYSERR_NOTENABLED (MMSYSERR_BASE + 3)
#define MMSYSERR_ALLOCATED (MMSYSERR_BASE + 4)
#define MMSYSERR_INVALHANDLE (MMSYSERR_BASE + 5)
#define MMSYSERR_NODRIVER (MMSYSERR_BASE + 6)
#define MMSYSERR_NOMEM (MMSYSERR_BASE + 7)
#define MMSYSERR_NOTSUPPORTED (MMSYSERR_BASE + 8)
#define MMSYSERR_INVALFLAG (MMSYSERR_BASE + 10)
#define MMSYSERR_INVALPARAM (MMSYSERR_BASE + 11)
#define MIDIERR_BASE 64
/* The MIDI codes start at 64, clear of the general ones above: MIDIERR_NOTREADY is 67. One
   MMRESULT can therefore carry either kind, with 0 alone meaning success. */
#define MIDIERR_UNPREPARED (MIDIERR_BASE + 0)
#define MIDIERR_STILLPLAYING (MIDIERR_BASE + 1)
#define MIDIERR_NOMAP (MIDIERR_BASE + 2)
#define MIDIERR_NOTREADY (MIDIERR_BASE + 3)
#define MIDIERR_NODEVICE (MIDIERR_BASE + 4)
#define MIDIERR_INVALIDSETUP (MIDIERR_BASE + 5)
#define MIDIERR_BADOPENMODE (MIDIERR_BASE + 6)

/* Device ids and open flags */
#define MIDI_MAPPER ((UINT)-1)
/* The callback kinds are values within this mask, not separate flags. CALLBACK_FUNCTION is
   0x00030000, which contains the bits of both CALLBACK_WINDOW and CALLBACK_THREAD, so mask first
   and then compare for equality. */
#define CALLBACK_TYPEMASK 0x00070000l
#define CALLBACK_NULL 0x00000000l
#define CALLBACK_WINDOW 0x00010000l
#define CALLBACK_THREAD 0x00020000l
#define CALLBACK_FUNCTION 0x00030000l

/* Messages of a MIDI input callback */
#define MIM_OPEN 0x3C1
#define MIM_CLOSE 0x3C2
#define MIM_DATA 0x3C3
#define MIM_LONGDATA 0x3C4
#define MIM_ERROR 0x3C5
#define MIM_LONGERROR 0x3C6
#define MIM_MOREDATA 0x3CC

/* Technology of an output device */
#define MOD_MIDIPORT 1
#define MOD_SYNTH 2
#define MOD_SQSYNTH 3
#define MOD_FMSYNTH 4
#define MOD_MAPPER 5
#define MOD_WAVETABLE 6
#define MOD_SWSYNTH 7

/* The fields fall on their natural alignment without padding: 8 bytes before szPname, 32 for the
   name, four WORDs and a DWORD, 52 bytes in all. */
typedef struct tagMIDIOUTCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
} MIDIOUTCAPSA, *LPMIDIOUTCAPSA;

typedef struct tagMIDIINCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwSupport;
} MIDIINCAPSA, *LPMIDIINCAPSA;

/* A CALLBACK_FUNCTION input callback: handle, MIM_ message, instance data, parameters. */
typedef void (CALLBACK *MIDIINPROC)(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

#ifdef __cplusplus
extern "C" {
#endif

UINT WINAPI midiOutGetNumDevs(void);
/* The id is pointer-sized here but a UINT in midiOutOpen. On a 64-bit system MIDI_MAPPER arrives
   as 0x00000000FFFFFFFF, so it must not be compared with (UINT_PTR)-1. */
MMRESULT WINAPI midiOutGetDevCapsA(UINT_PTR uDeviceID, LPMIDIOUTCAPSA pmoc, UINT cbmoc);
MMRESULT WINAPI midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                            DWORD fdwOpen);
/* The message is packed from the low byte up: status, first data byte, second data byte.
   0x007F3C90 is a note-on on the first channel for note 60 at velocity 127. */
MMRESULT WINAPI midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg);
MMRESULT WINAPI midiOutReset(HMIDIOUT hmo);
MMRESULT WINAPI midiOutClose(HMIDIOUT hmo);

UINT WINAPI midiInGetNumDevs(void);
MMRESULT WINAPI midiInGetDevCapsA(UINT_PTR uDeviceID, LPMIDIINCAPSA pmic, UINT cbmic);
/* With CALLBACK_FUNCTION in fdwOpen, dwCallback carries a MIDIINPROC cast to an integer, so the
   compiler cannot check the function's signature. */
MMRESULT WINAPI midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                           DWORD fdwOpen);
MMRESULT WINAPI midiInStart(HMIDIIN hmi);
MMRESULT WINAPI midiInStop(HMIDIIN hmi);
MMRESULT WINAPI midiInReset(HMIDIIN hmi);
MMRESULT WINAPI midiInClose(HMIDIIN hmi);

#ifdef __cplusplus
}
#endif

#endif /* VELORIN_PLATFORM_MMSYSTEM_H */
