// The instrument list: the 128 General MIDI programs in a list box at the left
// edge of the screen. A click or Enter chooses; Esc or the close box closes it
// without a change. The list box keeps all its own behaviour (selection by
// click, drag and keys); InstrumentListProc only adds the choice.
#include "app/app.h"
#include "display/display.h"
#include "midi/midi.h"

// The list index of an entry is its program number.
const char *const InstrumentNames[128] = {
    "000 Acoustic Grand Piano",
    "001 Bright Acoustic Piano",
    "002 Electric Grand Piano",
    "003 Honky Tonk Piano",
    "004 Electric Piano 1",
    "005 Electric Piano 2",
    "006 Harpsichord",
    "007 Clavinet",
    "008 Celesta",
    "009 Glockenspiel",
    "010 Music Box",
    "011 Vibraphone",
    "012 Marimba",
    "013 Xylophone",
    "014 Tubular Bells",
    "015 Dulcimer",
    "016 Drawbar Organ",
    "017 Percussive Organ",
    "018 Rock Organ",
    "019 Church Organ",
    "020 Reed Organ",
    "021 Accoridan",
    "022 Harmonica",
    "023 Tango Accordian",
    "024 Nylon Acoustic Guitar",
    "025 Steel Acoustic Guitar",
    "026 Jazz Electric Guitar",
    "027 Clean Electric Guitar",
    "028 Muted Electric Guitar",
    "029 Overdrive Guitar",
    "030 Distorted Guitar",
    "031 Harmonica Guitar",
    "032 Acoustic Bass",
    "033 Electric Fingered Bass",
    "034 Electric Picked Bass",
    "035 Fretless Bass",
    "036 Slap Bass 1",
    "037 Slap Bass 2",
    "038 Syn Bass 1",
    "039 Syn Bass 2",
    "040 Violin",
    "041 Viola",
    "042 Cello",
    "043 Contrabass",
    "044 Tremolo Strings",
    "045 Pizzicato Strings",
    "046 Orchestral Harp",
    "047 Timpani",
    "048 String Ensemble 1",
    "049 String Ensemble 2 (Slow)",
    "050 Syn Strings 1",
    "051 Syn Strings 2",
    "052 Choir Aahs",
    "053 Voice Olhs",
    "054 Syn Choir",
    "055 Orchestral Hit",
    "056 Trumpet",
    "057 Trombone",
    "058 Tuba",
    "059 Muted Trumpet",
    "060 French Horn",
    "061 Brass Section",
    "062 Syn Brass 1",
    "063 Syn Brass 2",
    "064 Soprano Sax",
    "065 Alto Sax",
    "066 Tenor Sax",
    "067 Baritone Sax",
    "068 Oboe",
    "069 English Horn",
    "070 Bassoon",
    "071 Clarinet",
    "072 Piccolo",
    "073 Flute",
    "074 Recorder",
    "075 Pan Flute",
    "076 Bottle Blow",
    "077 Shakuhachi",
    "078 Whistle",
    "079 Ocarina",
    "080 Syn Square Wave",
    "081 Syn Sawtooth Wave",
    "082 Syn Calliope",
    "083 Syn Chiff",
    "084 Syn Chrang",
    "085 Syn Voice",
    "086 Syn Fifths Sawtooth Wave",
    "087 Syn Brass & Lead",
    "088 New Age Syn Pad",
    "089 Warm Syn Pad",
    "090 Polysynth Syn Pad",
    "091 Choir Syn Pad",
    "092 Bowed Syn Pad",
    "093 Metal Syn Pad",
    "094 Halo Syn Pad",
    "095 Sweep Syn Pad",
    "096 SFX Rain",
    "097 SFX Soundtrack",
    "098 SFX Crystal",
    "099 SFX Atmosphere",
    "100 SFX Brightness",
    "101 SFX Goblins",
    "102 SFX Echoes",
    "103 SFX Sci-Fi",
    "104 Sitar",
    "105 Banjo",
    "106 Shamisen",
    "107 Koto",
    "108 Kalimba",
    "109 Bag Pipe",
    "110 Fiddle",
    "111 Shanai",
    "112 Tinkle Bell",
    "113 Agogo",
    "114 Steel Drum",
    "115 Woodblock",
    "116 Taiko Drum",
    "117 Melodic Tom",
    "118 Syn Drum",
    "119 Reverse Cymbal",
    "120 Guitar Fret Noise",
    "121 Breath Noise",
    "122 Seashore",
    "123 Bird Tweet",
    "124 Telephone Ring",
    "125 Helicopter",
    "126 Applause",
    "127 Gun Shot",
};

HWND InstrumentList;
int InstrumentListOpen = 0;
WNDPROC ListBoxProc;

static const int InstrumentListWidth = 240;

// A selection that is no entry (-1: nothing selected) never becomes a program.
static bool TakeSelection()
{
    LRESULT selection = SendMessageA(InstrumentList, LB_GETCURSEL, 0, 0);
    if (selection < 0 || selection > 127)
        return false;
    Program = (int)selection;
    return true;
}

// The choice is made on the release of the button or of Enter, after the
// list box's own handling of the press has moved the selection.
LRESULT CALLBACK InstrumentListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONUP: {
        bool chosen = TakeSelection();
        if (chosen)
            SendProgramChange(Program);
        DestroyWindow(hwnd);
        return 0; // no window left to pass the message to
    }
    case WM_KEYUP:
        if (wParam == VK_RETURN && TakeSelection()) {
            DestroyWindow(hwnd);
            SendProgramChange(Program);
            return 0;
        }
        if (wParam == VK_ESCAPE) {
            DestroyWindow(hwnd);
            return 0;
        }
        break;
    case WM_DESTROY:
        InstrumentListOpen = 0;
        break;
    }
    return CallWindowProcA(ListBoxProc, hwnd, message, wParam, lParam);
}

void OpenInstrumentList()
{
    // A second command while the list is open is ignored.
    if (InstrumentListOpen == 1)
        return;
    InstrumentListOpen = 1;
    InvalidateRect(MainWindow, &ClientRect, FALSE);
    InstrumentList = CreateWindowExA(0, "LISTBOX", "Instruments", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_VSCROLL,
                                     0, MenuCaptionHeight, InstrumentListWidth, ClientRect.bottom, MainWindow, NULL,
                                     Instance, NULL);
    if (InstrumentList == NULL) {
        InstrumentListOpen = 0; // or the command would be ignored from now on
        return;
    }
    ListBoxProc = (WNDPROC)SetWindowLongPtrA(InstrumentList, GWLP_WNDPROC, (LONG_PTR)InstrumentListProc);
    for (int i = 0; i < 128; ++i)
        SendMessageA(InstrumentList, LB_ADDSTRING, 0, (LPARAM)InstrumentNames[i]);
    SendMessageA(InstrumentList, LB_SETCURSEL, (WPARAM)Program, 0);
    SetFocus(InstrumentList);
}
